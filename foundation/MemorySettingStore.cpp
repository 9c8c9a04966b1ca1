/*
 * Keeps typed settings in a two-level map, key path then value name, and serves them through
 * reader and writer serializers. Both serializers hold only a reference to the store and a key
 * path, so each call goes straight to get or set and a reader sees values written after it was
 * made. Those two fold the names and take the mutex, which the store's other data methods take as
 * well.
 */
#include "foundation/MemorySettingStore.h"

namespace {

class MemoryReader : public SettingSerializer {
public:
    MemoryReader(MemorySettingStore& store, std::string keyPath) : store(store), keyPath(std::move(keyPath)) {}

    bool isWriting() override { return false; }
    void serializeBinary(const std::string& name, std::vector<std::uint8_t>& data) override {
        // Emptied first, so a missing value or one of another type yields no bytes rather than the
        // caller's old content.
        data.clear();
        MemorySettingStore::Value v;
        if (store.get(keyPath, name, v))
            if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&v)) data = *bytes;
    }
    std::int32_t serializeInt(const std::string& name, std::int32_t, std::int32_t defaultValue) override {
        MemorySettingStore::Value v;
        // The stored type must match as well: the text "5" read as a number gives the default,
        // with no conversion.
        if (store.get(keyPath, name, v))
            if (const auto* number = std::get_if<std::int32_t>(&v)) return *number;
        return defaultValue;
    }
    std::string serializeString(const std::string& name, const std::string&, const std::string& defaultValue) override {
        MemorySettingStore::Value v;
        if (store.get(keyPath, name, v))
            if (const auto* text = std::get_if<std::string>(&v)) return *text;
        return defaultValue;
    }

private:
    // Not owned: the store must outlive its readers and writers.
    MemorySettingStore& store;
    std::string keyPath;
};

class MemoryWriter : public SettingSerializer {
public:
    MemoryWriter(MemorySettingStore& store, std::string keyPath) : store(store), keyPath(std::move(keyPath)) {}

    bool isWriting() override { return true; }
    void serializeBinary(const std::string& name, std::vector<std::uint8_t>& data) override {
        store.set(keyPath, name, data);
    }
    std::int32_t serializeInt(const std::string& name, std::int32_t value, std::int32_t) override {
        store.set(keyPath, name, value);
        return value;
    }
    std::string serializeString(const std::string& name, const std::string& value, const std::string&) override {
        store.set(keyPath, name, value);
        return value;
    }

private:
    MemorySettingStore& store;
    std::string keyPath;
};

} // namespace

MemorySettingStore& MemorySettingStore::process() {
    static MemorySettingStore store;
    return store;
}

// Lowers ASCII letters only, so "Main\Size" and "main\size" meet in one entry, while the bytes of
// other UTF-8 characters stay as they are and still differ by case.
std::string MemorySettingStore::fold(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

std::unique_ptr<SettingSerializer> MemorySettingStore::createReader(const std::string& keyPath) {
    return std::make_unique<MemoryReader>(*this, keyPath);
}

std::unique_ptr<SettingSerializer> MemorySettingStore::createWriter(const std::string& keyPath) {
    return std::make_unique<MemoryWriter>(*this, keyPath);
}

// Leaves value untouched when it returns false. The result is a copy made under the lock, so it
// stays valid when another thread then changes the store.
bool MemorySettingStore::get(const std::string& keyPath, const std::string& name, Value& value) const {
    std::lock_guard<std::mutex> guard(lock);
    const auto key = keys.find(fold(keyPath));
    if (key == keys.end()) return false;
    const auto item = key->second.find(fold(name));
    if (item == key->second.end()) return false;
    value = item->second;
    return true;
}

void MemorySettingStore::set(const std::string& keyPath, const std::string& name, Value value) {
    std::lock_guard<std::mutex> guard(lock);
    // Creates the key and the entry when missing; an existing value is replaced along with its
    // type.
    keys[fold(keyPath)][fold(name)] = std::move(value);
    // Counts calls, not entries: writing the same value twice adds 2.
    ++writes;
}

bool MemorySettingStore::hasKey(const std::string& keyPath) const {
    std::lock_guard<std::mutex> guard(lock);
    // A key exists once a value has been set in it; creating a reader or writer for the path does
    // not add it.
    return keys.count(fold(keyPath)) != 0;
}

void MemorySettingStore::clear() {
    std::lock_guard<std::mutex> guard(lock);
    keys.clear();
    writes = 0;
}

std::int64_t MemorySettingStore::getWriteCount() const {
    std::lock_guard<std::mutex> guard(lock);
    return writes;
}
