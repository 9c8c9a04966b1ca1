/*
 * Loads named images through an installed opener and reports each failing name once. The opener
 * has to be installed before the first load, since without one loadImage() returns false and
 * reports nothing. reportLock guards the reporter and the set of reported names, not the opener.
 */
#include "gui/ImageSource.h"

#include "gui/Bitmap.h"

#include <cstdio>
#include <exception>
#include <mutex>
#include <set>
#include <string>

namespace gui {

namespace {
ImageOpener currentOpener = nullptr;
ImageFailureReporter currentReporter = nullptr;
std::mutex reportLock;
std::set<std::string, std::less<>> reportedNames;

void reportToStandardError(std::string_view name, const char* reason) {
    // A string_view need not end in a null, so the length is passed along.
    std::fprintf(stderr, "image %.*s: %s\n", static_cast<int>(name.size()), name.data(), reason);
}

// Each name once: a window opened again does not repeat what the first one said.
void reportFailure(std::string_view name, const char* reason) {
    ImageFailureReporter reporter;
    {
        std::lock_guard<std::mutex> guard(reportLock);
        if (!reportedNames.emplace(name).second) return;
        reporter = currentReporter ? currentReporter : &reportToStandardError;
    }
    // Called after the lock is released, so a reporter may itself call setImageFailureReporter
    // without a deadlock.
    reporter(name, reason);
}
} // namespace

void setImageOpener(ImageOpener opener) { currentOpener = opener; }

void setImageFailureReporter(ImageFailureReporter reporter) {
    std::lock_guard<std::mutex> guard(reportLock);
    currentReporter = reporter;
    reportedNames.clear();
}

// Opens the stream just to see whether there is one, then drops it.
bool imageExists(std::string_view name) { return !name.empty() && currentOpener && currentOpener(name) != nullptr; }

bool loadImage(Bitmap& bitmap, std::string_view name) {
    bitmap.setSize(0, 0);
    if (name.empty() || !currentOpener) return false;
    std::unique_ptr<std::istream> stream = currentOpener(name);
    if (!stream) {
        reportFailure(name, "missing");
        return false;
    }
    try {
        bitmap.load(*stream);
        return true;
    } catch (const std::exception& e) {
        // load may have changed the bitmap before it threw, so it is emptied again.
        bitmap.setSize(0, 0);
        reportFailure(name, e.what());
        return false;
    }
}

} // namespace gui
