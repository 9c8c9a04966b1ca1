/*
 * Draws rectangles, bitmaps, lines and graphs through fixed-function OpenGL. initialize checks the
 * context and sets the state the draw calls rely on, and beginFrame must then open each frame, as
 * it sets the projection and the bounds they clip to. Lines and graphs are collected as columns of
 * coloured rows, thinned where straight shading gives the same colours, and drawn as indexed
 * triangles. Bitmaps hold their own textures and upload changes when next drawn. Texture names
 * belong to a reference-counted pool that can outlive the renderer and deletes retired names at
 * the start of a frame.
 */
#include "gui/opengl/AcceleratedRenderer.h"

#include "gui/CurveRaster.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace gui {

using namespace gl;

// Texture pool

void AcceleratedRenderer::TexturePool::addReference() {
    // Each texture made in bindTexture holds one reference, given back through releaseTexture; the
    // renderer gives back its own in its destructor.
    std::lock_guard<std::mutex> lock(mutex);
    ++references;
}

void AcceleratedRenderer::TexturePool::release() {
    // The count is decided under the lock, but the delete waits until the guard is gone, because
    // the mutex is a member of the object being destroyed.
    bool last;
    {
        std::lock_guard<std::mutex> lock(mutex);
        last = --references == 0;
    }
    if (last) delete this;
}

void AcceleratedRenderer::TexturePool::addLive(GLuint name) {
    std::lock_guard<std::mutex> lock(mutex);
    live.push_back(name);
}

void AcceleratedRenderer::TexturePool::retire(GLuint name) {
    // No GL call is made here, so a bitmap can be destroyed where the context is not current. The
    // name waits in pending until deletePending runs.
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = std::find(live.begin(), live.end(), name);
    if (it == live.end()) return; // already deleted with the context's resources
    live.erase(it);
    pending.push_back(name);
}

void AcceleratedRenderer::TexturePool::deletePending() {
    std::vector<GLuint> names;
    {
        // The list is swapped out under the lock and deleted outside it, so a retire on another
        // thread does not wait for GL.
        std::lock_guard<std::mutex> lock(mutex);
        names.swap(pending);
    }
    if (!names.empty()) gl.DeleteTextures(static_cast<GLsizei>(names.size()), names.data());
}

void AcceleratedRenderer::TexturePool::deleteAll() {
    std::vector<GLuint> names;
    {
        // Takes pending and live names together, so the context that made them has to be current.
        std::lock_guard<std::mutex> lock(mutex);
        names.swap(pending);
        names.insert(names.end(), live.begin(), live.end());
        live.clear();
    }
    if (!names.empty()) gl.DeleteTextures(static_cast<GLsizei>(names.size()), names.data());
}

std::size_t AcceleratedRenderer::TexturePool::liveCount() const {
    std::lock_guard<std::mutex> lock(mutex);
    return live.size();
}

std::size_t AcceleratedRenderer::TexturePool::pendingCount() const {
    std::lock_guard<std::mutex> lock(mutex);
    return pending.size();
}

// Renderer

AcceleratedRenderer::AcceleratedRenderer(const Functions& gl, int accelerationFlags)
    : gl(gl), flags(accelerationFlags), pool(new TexturePool(gl)) {
    // Quads rewrite the array in place: its address stays the one given to glVertexPointer.
    vertices.reserve(16);
}

// Textures still held by bitmaps keep the pool alive after this; the last of them to be released
// deletes it.
AcceleratedRenderer::~AcceleratedRenderer() { pool->release(); }

void AcceleratedRenderer::releaseTexture(TexturePool& pool, GLuint name) {
    // retire has to come first, since release may delete the pool.
    pool.retire(name);
    pool.release();
}

namespace {

std::string glText(const Functions& gl, GLenum name) {
    const GLubyte* s = gl.GetString ? gl.GetString(name) : nullptr;
    return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
}

// Whole words of a space-separated extension list.
bool hasExtension(const std::string& list, const char* name) {
    const std::size_t n = std::strlen(name);
    // A hit inside a longer name fails the tests below, and the search goes on one character
    // further, so a later whole-word match is still found.
    for (std::size_t at = list.find(name); at != std::string::npos; at = list.find(name, at + 1)) {
        const bool startOk = at == 0 || list[at - 1] == ' ';
        const bool endOk = at + n == list.size() || list[at + n] == ' ';
        if (startOk && endOk) return true;
    }
    return false;
}

} // namespace

bool AcceleratedRenderer::fetchExtensions() {
    ext = Extensions();
    if (!gl.getProcAddress) return false;
    ext.ActiveTexture = reinterpret_cast<decltype(ext.ActiveTexture)>(gl.getProcAddress("glActiveTexture"));
    ext.ClientActiveTexture =
        reinterpret_cast<decltype(ext.ClientActiveTexture)>(gl.getProcAddress("glClientActiveTexture"));
    ext.MultiTexCoord2f = reinterpret_cast<decltype(ext.MultiTexCoord2f)>(gl.getProcAddress("glMultiTexCoord2f"));
    return ext.ActiveTexture && ext.ClientActiveTexture && ext.MultiTexCoord2f;
}

bool AcceleratedRenderer::initialize() {
    int major = 0, minor = 0;
    const std::string version = glText(gl, VERSION);
    // Reads the leading numbers, as in "1.4.0". The empty string glText returns for a null result
    // gives no number and is refused.
    if (std::sscanf(version.c_str(), "%d.%d", &major, &minor) != 2) return false;
    // Multitexturing and the COMBINE texture environment, both used below, became core in OpenGL
    // 1.3.
    if (major < 1 || (major == 1 && minor < 3)) return false;
    // The extension string may be null on a broken context: then nothing is supported.
    if (!hasExtension(glText(gl, EXTENSIONS), "GL_ARB_texture_non_power_of_two")) return false;
    std::string vendor = glText(gl, VENDOR);
    // The cast to unsigned char is needed because toupper is undefined for negative char values.
    for (char& c : vendor) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (vendor.find("MATROX") != std::string::npos && !(flags & allowMatrox)) return false;
    if (!fetchExtensions()) return false;

    gl.MatrixMode(MODELVIEW);
    gl.LoadIdentity();
    gl.ShadeModel(SMOOTH);
    gl.Disable(DEPTH_TEST);

    // Both units: RGB = MODULATE(previous, texture) with the given operands; alpha = MODULATE(
    // previous alpha, 1 - texture alpha), the fourth byte being 255 - alpha.
    const auto combine = [this](GLenum unit, GLenum previousRgb, GLenum textureRgb) {
        // TexEnvi changes the active unit, so the unit is selected before its pairs are sent.
        ext.ActiveTexture(unit);
        const GLenum pairs[][2] = {{TEXTURE_ENV_MODE, COMBINE},      {COMBINE_RGB, MODULATE},
                                   {SOURCE0_RGB, PREVIOUS},          {OPERAND0_RGB, previousRgb},
                                   {SOURCE1_RGB, TEXTURE},           {OPERAND1_RGB, textureRgb},
                                   {COMBINE_ALPHA, MODULATE},        {SOURCE0_ALPHA, PREVIOUS},
                                   {OPERAND0_ALPHA, SRC_ALPHA},      {SOURCE1_ALPHA, TEXTURE},
                                   {OPERAND1_ALPHA, ONE_MINUS_SRC_ALPHA}};
        for (const auto& p : pairs) gl.TexEnvi(TEXTURE_ENV, p[0], static_cast<GLint>(p[1]));
    };
    // Unit 0: the premultiplied texel times the vertex alpha.
    combine(TEXTURE0, SRC_ALPHA, SRC_COLOR);
    // Unit 1: the result weighted by the mask's alpha.
    combine(TEXTURE1, SRC_COLOR, ONE_MINUS_SRC_ALPHA);
    // Unit 0 stays active between calls: setTexturing and drawBitmap act on whichever unit is
    // current.
    ext.ActiveTexture(TEXTURE0);

    gl.Enable(BLEND);
    // Source colours are already multiplied by their alpha, so they are added unweighted. An
    // opaque texel has fourth byte 0; the combiner turns that into alpha 1, and the frame's old
    // colour gets weight 0.
    gl.BlendFunc(ONE, ONE_MINUS_SRC_ALPHA);

    gl.EnableClientState(VERTEX_ARRAY);
    ext.ClientActiveTexture(TEXTURE1);
    // The coordinate pointers are given once. putTexCoords refills the same arrays in place, so
    // the draw calls need not set them again.
    gl.TexCoordPointer(2, FLOAT, 0, texCoords1);
    ext.ClientActiveTexture(TEXTURE0);
    gl.TexCoordPointer(2, FLOAT, 0, texCoords0);
    // The caches start out of step on purpose for the colour, so the first setColor sends it.
    colorValid = false;
    texturing = false;
    return true;
}

void AcceleratedRenderer::beginFrame(const Rect& newViewport) {
    // framed forces the setup on the first frame, even when the viewport equals the member's
    // initial value.
    if (!(newViewport == viewport) || !framed) {
        const int w = std::max(0, newViewport.width());
        const int h = std::max(0, newViewport.height());
        gl.Viewport(newViewport.left, newViewport.top, w, h);
        gl.MatrixMode(PROJECTION);
        gl.LoadIdentity();
        // Top is 0 and bottom is h, so one unit is one pixel and y grows downwards as in the rest
        // of the drawing code.
        gl.Ortho(0, w, h, 0, 0, 1);
        gl.MatrixMode(MODELVIEW);
        viewport = newViewport;
        bounds = Rect(0, 0, w, h);
        framed = true;
    }
    // The context is current here, so names retired since the last frame can be deleted.
    pool->deletePending();
    gl.Clear(COLOR_BUFFER_BIT);
    vertices.assign(2, 0.0f);
    gl.VertexPointer(2, FLOAT, 0, vertices.data());
    canvas.clip.set(bounds);
    canvas.origin.set(Point());
}

void AcceleratedRenderer::setColor(Color c) {
    if (colorValid && c == cachedColor) return;
    // Dividing by 65025, which is 255 * 255, scales and premultiplies in one step: r 255 with a
    // 128 gives 0.502 for both red and alpha.
    const float a = static_cast<float>(c.a);
    gl.Color4f(static_cast<float>(c.r) * a / 65025.0f, static_cast<float>(c.g) * a / 65025.0f,
               static_cast<float>(c.b) * a / 65025.0f, a / 255.0f);
    cachedColor = c;
    colorValid = true;
}

void AcceleratedRenderer::setTexturing(bool on) {
    // Tracks unit 0 alone. drawBitmapMasked switches unit 1 on and off by itself.
    if (texturing == on) return;
    if (on) {
        gl.Enable(TEXTURE_2D);
        gl.EnableClientState(TEXTURE_COORD_ARRAY);
    } else {
        gl.Disable(TEXTURE_2D);
        gl.DisableClientState(TEXTURE_COORD_ARRAY);
    }
    texturing = on;
}

void AcceleratedRenderer::putQuad(const Rect& r) {
    // Rewritten in place: the array was reserved in beginFrame, so its address stays put.
    vertices.resize(8);
    const float l = static_cast<float>(r.left), t = static_cast<float>(r.top);
    const float rt = static_cast<float>(r.right), b = static_cast<float>(r.bottom);
    // Top left, top right, bottom left, bottom right: the order a strip of two triangles needs.
    // putTexCoords uses the same order, so corners and coordinates match.
    const float q[8] = {l, t, rt, t, l, b, rt, b};
    std::copy(q, q + 8, vertices.begin());
}

void AcceleratedRenderer::putTexCoords(float* coords, const Rect& r, int originX, int originY, const Bitmap& bitmap) {
    const float w = static_cast<float>(bitmap.getWidth()), h = static_cast<float>(bitmap.getHeight());
    // The origin is where the bitmap's pixel (0, 0) lands in the frame. With origin 84 and width
    // 64, a quad starting at 100 begins at (100 - 84) / 64 = 0.25.
    const float l = static_cast<float>(r.left - originX) / w, t = static_cast<float>(r.top - originY) / h;
    const float rt = static_cast<float>(r.right - originX) / w, b = static_cast<float>(r.bottom - originY) / h;
    const float q[8] = {l, t, rt, t, l, b, rt, b};
    std::copy(q, q + 8, coords);
}

// A bitmap of another type gives null, and the draw calls then draw nothing.
AcceleratedBitmap* AcceleratedRenderer::accelerated(Bitmap& bitmap) { return dynamic_cast<AcceleratedBitmap*>(&bitmap); }

void AcceleratedRenderer::fillRect(const Rect& rect, Color color) {
    // The clipped rectangle just decides whether to draw at all; the quad is sent whole and GL
    // cuts it at the viewport.
    if (rect.clip(bounds).isEmpty()) return;
    putQuad(rect);
    setColor(color);
    setTexturing(false);
    gl.DrawArrays(TRIANGLE_STRIP, 0, 4);
}

void AcceleratedRenderer::drawBitmap(Bitmap& bitmap, const Rect& dest, Point srcPoint, int alpha) {
    AcceleratedBitmap* texture = accelerated(bitmap);
    if (!texture || !bitmap.getPixels()) return;
    const int ox = dest.left - srcPoint.x, oy = dest.top - srcPoint.y;
    // Clipping to the bitmap's own area as well keeps the texture coordinates within 0..1, so no
    // edge texels are smeared outwards.
    const Rect r = bounds.clip(dest).clip(bitmap.getBounds().offset(ox, oy));
    if (r.isEmpty()) return;
    texture->bindTexture(*pool);
    // Just the alpha matters: unit 0 multiplies the texel by the vertex alpha and ignores the
    // vertex RGB.
    setColor(Color(0, 0, 0, static_cast<std::uint8_t>(alpha & 0xff)));
    putQuad(r);
    putTexCoords(texCoords0, r, ox, oy, bitmap);
    setTexturing(true);
    gl.DrawArrays(TRIANGLE_STRIP, 0, 4);
}

void AcceleratedRenderer::drawBitmapMasked(Bitmap& bitmap, const Rect& dest, Point srcPoint, Bitmap& mask,
                                           Point maskPoint, int alpha) {
    AcceleratedBitmap* texture = accelerated(bitmap);
    AcceleratedBitmap* maskTexture = accelerated(mask);
    if (!texture || !maskTexture || !bitmap.getPixels() || !mask.getPixels()) return;
    const int ox = dest.left - srcPoint.x, oy = dest.top - srcPoint.y;
    const int mx = dest.left - maskPoint.x, my = dest.top - maskPoint.y;
    // The quad covers the area that frame, destination, bitmap and mask have in common, so both
    // sets of coordinates stay within their textures.
    const Rect r = bounds.clip(dest).clip(bitmap.getBounds().offset(ox, oy)).clip(mask.getBounds().offset(mx, my));
    if (r.isEmpty()) return;
    texture->bindTexture(*pool);
    setColor(Color(0, 0, 0, static_cast<std::uint8_t>(alpha & 0xff)));
    putQuad(r);
    putTexCoords(texCoords0, r, ox, oy, bitmap);
    putTexCoords(texCoords1, r, mx, my, mask);
    setTexturing(true);
    // Unit 1 has to be active before the mask is bound, because bindTexture binds and uploads on
    // the active unit.
    ext.ActiveTexture(TEXTURE1);
    maskTexture->bindTexture(*pool);
    gl.Enable(TEXTURE_2D);
    ext.ClientActiveTexture(TEXTURE1);
    gl.EnableClientState(TEXTURE_COORD_ARRAY);
    gl.DrawArrays(TRIANGLE_STRIP, 0, 4);
    // Unit 1 is switched off again and unit 0 made current for both client and server state, as
    // the other draws expect.
    gl.DisableClientState(TEXTURE_COORD_ARRAY);
    ext.ClientActiveTexture(TEXTURE0);
    gl.Disable(TEXTURE_2D);
    ext.ActiveTexture(TEXTURE0);
}

namespace {

using Knot = AcceleratedRenderer::Knot;

bool sameKnots(const std::vector<Knot>& a, const std::vector<Knot>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const Knot& x, const Knot& y) {
               return x.row == y.row && x.colour == y.colour;
           });
}

// Collects the rows of one column as knots: every single pixel, and the ends of each gradient
// run (with the row where its mix takes the extra step) between which the run is linear.
struct KnotSink {
    std::vector<Knot>& knots;
    void push(int row, Pixel colour) {
        // Keeps rows strictly increasing, and the first colour given for a row wins. A run of a
        // single row pushes it twice, and the second push is dropped here.
        if (!knots.empty() && knots.back().row >= row) return;
        knots.push_back({row, colour});
    }
    void run(int first, int last, Pixel a, int ya, Pixel b, int yb) {
        // Rows run from first up to but not including last; an empty run adds nothing.
        if (first >= last) return;
        push(first, raster::gradientPixel(a, ya, b, yb, first));
        if (!(a == b)) {
            const int half = raster::gradientHalfRow(ya, yb);
            if (half - 1 > first && half < last) {
                // Both rows around the extra step are kept, so the step stays between them instead
                // of being spread over the run.
                push(half - 1, raster::gradientPixel(a, ya, b, yb, half - 1));
                push(half, raster::gradientPixel(a, ya, b, yb, half));
            }
        }
        push(last - 1, raster::gradientPixel(a, ya, b, yb, last - 1));
    }
    void pixel(int row, Pixel colour) { push(row, colour); }
};

// Drops knots that the straight shading between their neighbours reproduces within half a step.
void simplify(std::vector<Knot>& knots) {
    if (knots.size() < 3) return;
    // Tests whether a straight line between two knots hits each knot between them in all four
    // channels. Values 10, 12, 14 at rows 0, 2, 4 fit, so the middle one can go. Rows increase
    // strictly, so span is above zero.
    const auto fits = [&](std::size_t from, std::size_t to) {
        const Knot& a = knots[from];
        const Knot& b = knots[to];
        const float span = static_cast<float>(b.row - a.row);
        for (std::size_t m = from + 1; m < to; ++m) {
            const float t = static_cast<float>(knots[m].row - a.row) / span;
            for (int shift = 0; shift < 32; shift += 8) {
                const float va = static_cast<float>((a.colour >> shift) & 0xff);
                const float vb = static_cast<float>((b.colour >> shift) & 0xff);
                const float v = static_cast<float>((knots[m].colour >> shift) & 0xff);
                if (std::fabs(va + (vb - va) * t - v) > 0.5f) return false;
            }
        }
        return true;
    };
    std::size_t out = 1;
    // Each round stretches the segment from knot i as far as it fits and keeps its end. The first
    // and last knots stay. out never passes j, so writing in place does not destroy knots still to
    // be read.
    for (std::size_t i = 0; i + 1 < knots.size();) {
        std::size_t j = i + 1;
        while (j + 1 < knots.size() && fits(i, j + 1)) ++j;
        knots[out++] = knots[j];
        i = j;
    }
    knots.resize(out);
}

} // namespace

void AcceleratedRenderer::addColumn(float major, const std::vector<Knot>& knots, bool closed) {
    // Records where the column begins; drawColumns adds one more entry as the end of the last
    // column.
    meshStarts.push_back(static_cast<std::uint32_t>(meshRows.size()));
    meshMajors.push_back(major);
    if (knots.empty()) {
        // An empty column still needs one vertex, since drawColumns pads by repeating a column's
        // last one. The fourth byte is 255 - alpha, so 0xff000000 is fully clear.
        meshRows.push_back({0, 0xff000000u});
        return;
    }
    // Rows sit at pixel centres; a closed column also reaches the edges of its first and last row.
    if (closed) meshRows.push_back({knots.front().row * 2, knots.front().colour});
    for (const Knot& k : knots) meshRows.push_back({k.row * 2 + 1, k.colour});
    if (closed) meshRows.push_back({knots.back().row * 2 + 2, knots.back().colour});
}

namespace {

// Whether the shading from column a (at ax) to column b (at bx) reproduces the columns between
// them within half a step: the same rows throughout, and colours along a straight line.
bool spans(const std::vector<Knot>& a, int ax, const std::vector<std::vector<Knot>>& between, std::size_t count,
           const std::vector<Knot>& b, int bx) {
    const auto sameRows = [](const std::vector<Knot>& x, const std::vector<Knot>& y) {
        return x.size() == y.size() &&
               std::equal(x.begin(), x.end(), y.begin(), [](const Knot& p, const Knot& q) { return p.row == q.row; });
    };
    if (!sameRows(a, b)) return false;
    for (std::size_t m = 0; m < count; ++m) {
        const std::vector<Knot>& c = between[m];
        if (!sameRows(a, c)) return false;
        // between[m] is column ax + 1 + m. With a at 10 and b at 14, between[0] is column 11 and t
        // is 0.25.
        const float t = static_cast<float>(m + 1) / static_cast<float>(bx - ax);
        for (std::size_t i = 0; i < c.size(); ++i)
            for (int shift = 0; shift < 32; shift += 8) {
                const float va = static_cast<float>((a[i].colour >> shift) & 0xff);
                const float vb = static_cast<float>((b[i].colour >> shift) & 0xff);
                const float v = static_cast<float>((c[i].colour >> shift) & 0xff);
                if (std::fabs(va + (vb - va) * t - v) > 0.5f) return false;
            }
    }
    return true;
}

} // namespace

// Columns sit at pixel centres, where the shading takes their colours exactly whichever triangle
// the rasteriser gives the pixel to; the first and last pixel are closed by columns at their
// outer edges. A column is left out when the shading between its neighbours reproduces it: it
// has their rows, and its colours lie on the way from one to the other.
template <class Collect>
void AcceleratedRenderer::buildColumns(int begin, int end, bool closed, Collect&& collect) {
    meshMajors.clear();
    meshStarts.clear();
    meshRows.clear();
    if (begin >= end) return;
    constexpr std::size_t kMaxSpan = 32;
    // Columns change places by swapping vectors, which reuses their storage instead of copying
    // knots.
    std::vector<Knot>& anchor = knotsA;
    anchor.clear();
    collect(begin, anchor);
    // The first column goes out twice, at the outer edge and at the pixel centre, so the half
    // pixel between them has a flat colour.
    addColumn(static_cast<float>(begin), anchor, closed);
    addColumn(static_cast<float>(begin) + 0.5f, anchor, closed);
    int anchorX = begin;
    // One slot more than the longest span, because the column being tried is collected behind the
    // pending ones.
    if (pendingKnots.size() < kMaxSpan + 1) pendingKnots.resize(kMaxSpan + 1);
    // Columns after the anchor; the last one ends the span being tried.
    std::size_t pending = 0;
    bool pendingSame = true;
    for (int x = begin + 1; x < end; ++x) {
        std::vector<Knot>& knots = pendingKnots[pending];
        knots.clear();
        collect(x, knots);
        // While all columns since the anchor equal it, the span is flat and the costlier check in
        // spans is not needed.
        const bool same = sameKnots(knots, anchor);
        // Spans are kept short: the check looks at every column of the span.
        bool fits = pending == 0 || (pending < kMaxSpan && pendingSame && same);
        // The pending columns are anchorX + 1 to x - 1, so spans gets every column between the two
        // ends.
        if (!fits && pending < kMaxSpan) fits = spans(anchor, anchorX, pendingKnots, pending, knots, x);
        if (fits) {
            pendingSame = pendingSame && same;
            ++pending;
            continue;
        }
        // The span ends at the last pending column, which becomes the anchor.
        anchorX += static_cast<int>(pending);
        // With the anchor at 10, columns 11 to 14 pending and 15 not fitting, column 14 is emitted
        // and becomes the anchor.
        std::swap(anchor, pendingKnots[pending - 1]);
        addColumn(static_cast<float>(anchorX) + 0.5f, anchor, closed);
        // The column that did not fit moves to slot 0 and starts the next span, so it is not
        // collected again.
        std::swap(pendingKnots[0], pendingKnots[pending]);
        pending = 1;
        pendingSame = sameKnots(pendingKnots[0], anchor);
    }
    // The columns still pending fitted up to the last of them, so emitting that one closes the
    // span.
    if (pending > 0) {
        anchorX += static_cast<int>(pending);
        std::swap(anchor, pendingKnots[pending - 1]);
        addColumn(static_cast<float>(anchorX) + 0.5f, anchor, closed);
    }
    addColumn(static_cast<float>(end), anchor, closed);
}

void AcceleratedRenderer::drawColumns(const Rect& r, bool transposed) {
    const std::size_t columns = meshStarts.size();
    if (columns < 2) return;
    std::size_t stride = 0;
    // The end mark lets the last column's length be computed like the others; it is added after
    // columns was taken, so it is not counted as a column.
    meshStarts.push_back(static_cast<std::uint32_t>(meshRows.size()));
    for (std::size_t c = 0; c < columns; ++c) stride = std::max<std::size_t>(stride, meshStarts[c + 1] - meshStarts[c]);
    lastStride = static_cast<int>(stride);
    const int batch = maxBatchColumns(static_cast<int>(stride));
    // A strip needs two columns in one batch. Returning here leaves the GL state untouched.
    if (batch < 2) return;
    meshVertices.resize(columns * stride * 2);
    meshColours.resize(columns * stride * 4);
    for (std::size_t c = 0; c < columns; ++c) {
        const std::size_t first = meshStarts[c], count = meshStarts[c + 1] - first;
        for (std::size_t k = 0; k < stride; ++k) {
            // Each column gets stride vertices by repeating its last row, which gives a regular
            // grid for the indices. The repeated rows have no height and yield no triangles.
            const Knot& knot = meshRows[first + std::min(k, count - 1)];
            float* v = &meshVertices[(c * stride + k) * 2];
            float* col = &meshColours[(c * stride + k) * 4];
            // Turns half pixels back into pixels: 11 becomes 5.5.
            const float minor = static_cast<float>(knot.row) * 0.5f;
            // For a steep line the columns run along y, so major and minor coordinates trade
            // places.
            v[transposed ? 1 : 0] = meshMajors[c];
            v[transposed ? 0 : 1] = minor;
            const Pixel p = knot.colour;
            col[0] = static_cast<float>((p >> 16) & 0xff) / 255.0f;
            col[1] = static_cast<float>((p >> 8) & 0xff) / 255.0f;
            col[2] = static_cast<float>(p & 0xff) / 255.0f;
            // The fourth byte holds 255 - alpha, while blending needs alpha itself.
            col[3] = static_cast<float>(255 - (p >> 24)) / 255.0f;
        }
    }
    setTexturing(false);
    // The scissor box counts y from the bottom: with a height of 600 and r.bottom at 100 it starts
    // at 500. It also cuts off shading that reaches outside r.
    gl.Scissor(r.left, bounds.height() - r.bottom, r.width(), r.height());
    gl.Enable(SCISSOR_TEST);
    gl.EnableClientState(COLOR_ARRAY);
    // Batches of columns share their edge column, so the 16-bit vertex numbers never overflow at
    // wide frames. Between two columns, rows j and j + 1 make two triangles, left out where they
    // have no height (rows that meet, and the padding at a column's end) or are clear at all
    // three corners (they would leave the frame as it is).
    for (std::size_t start = 0; start + 1 < columns; start += static_cast<std::size_t>(batch) - 1) {
        // With batch 655 and 1000 columns, the first batch draws columns 0 to 654 and the second
        // 654 to 999, so no gap opens between them.
        const std::size_t n = std::min(static_cast<std::size_t>(batch), columns - start);
        triangleIndices.clear();
        // The arrays are offset to the batch's first column, so its indices start at 0 again and
        // fit 16 bits.
        const float* base = meshVertices.data() + start * stride * 2;
        const float* tint = meshColours.data() + start * stride * 4;
        const auto minorAt = [&](std::size_t v) { return base[v * 2 + (transposed ? 0 : 1)]; };
        const auto clear = [&](std::size_t v) {
            const float* c = tint + v * 4;
            return c[0] == 0 && c[1] == 0 && c[2] == 0 && c[3] == 0;
        };
        const auto triangle = [&](std::size_t a, std::size_t b, std::size_t c) {
            if (clear(a) && clear(b) && clear(c)) return;
            triangleIndices.push_back(static_cast<std::uint16_t>(a));
            triangleIndices.push_back(static_cast<std::uint16_t>(b));
            triangleIndices.push_back(static_cast<std::uint16_t>(c));
        };
        for (std::size_t c = 0; c + 1 < n; ++c)
            for (std::size_t j = 0; j + 1 < stride; ++j) {
                // l0 is row j of the left column and r0 the same row of the right one. With stride
                // 4, c 1 and j 2 they are 6 and 10, giving triangles 6, 10, 7 and 10, 7, 11.
                const std::size_t l0 = c * stride + j, r0 = l0 + stride;
                if (minorAt(l0) != minorAt(l0 + 1)) triangle(l0, r0, l0 + 1);
                if (minorAt(r0) != minorAt(r0 + 1)) triangle(r0, l0 + 1, r0 + 1);
            }
        if (triangleIndices.empty()) continue;
        gl.VertexPointer(2, FLOAT, 0, base);
        gl.ColorPointer(4, FLOAT, 0, tint);
        gl.DrawElements(TRIANGLES, static_cast<GLsizei>(triangleIndices.size()), UNSIGNED_SHORT,
                        triangleIndices.data());
    }
    gl.DisableClientState(COLOR_ARRAY);
    // Quads rely on the vertex pointer set in beginFrame, so it is put back after the mesh.
    gl.VertexPointer(2, FLOAT, 0, vertices.data());
    gl.Disable(SCISSOR_TEST);
    // Drawing with a colour array leaves GL's current colour undefined, so the next setColor has
    // to send it again.
    colorValid = false;
}

// Indices 0 to 65535 address 65536 vertices: at stride 100 a batch holds 655 columns.
int AcceleratedRenderer::maxBatchColumns(int stride) { return stride < 1 ? 0 : 65536 / stride; }

void AcceleratedRenderer::drawLine(const Rect& clip, PointF from, PointF to, Color color, float width) {
    const Rect r = bounds.clip(clip);
    if (r.isEmpty()) return;
    const raster::LineColumns line(r, from, to, raster::premultipliedPixel(color), width);
    if (!line.isValid()) return;
    buildColumns(line.getBegin(), line.getEnd(), false, [&](int x, std::vector<Knot>& knots) {
        KnotSink sink{knots};
        line.column(x, sink);
        // A column the line does not touch stays empty, and addColumn turns it into a single clear
        // vertex.
        if (knots.empty()) return;
        // Clear rows on both sides keep the shading from reaching past the line.
        const Knot clearAbove{knots.front().row - 1, 0xff000000u};
        knots.insert(knots.begin(), clearAbove);
        knots.push_back({knots.back().row + 1, 0xff000000u});
        // The clear rows are the first and last knots, which simplify keeps.
        simplify(knots);
    });
    drawColumns(r, line.isSteep());
}

// The graph as shaded strips through the rows the software path paints: each emitted column holds
// its pen rows and the ends of its gradient runs at pixel centres, with their exact colours.
void AcceleratedRenderer::drawGraph(const GraphStyle& style, const Rect& clip, const Rect& dest, Point src, bool,
                                    int opacity) {
    const Rect r = bounds.clip(clip);
    if (r.isEmpty() || dest.isEmpty() || !style.curves[0].curve) return;
    const raster::GraphColumns::Colours colours =
        raster::GraphColumns::Colours::weighed(style, opacity, raster::premultipliedPixel);
    raster::GraphColumns graph(style, colours, r, dest, src);
    // Follows the column graph stands on, since graph moves forward one column per advance.
    int at = r.left;
    buildColumns(r.left, r.right, true, [&](int x, std::vector<Knot>& knots) {
        // Columns are asked for in order, each once.
        for (; at < x; ++at) graph.advance();
        KnotSink sink{knots};
        graph.column(sink);
        simplify(knots);
    });
    drawColumns(r, false);
}

// Nothing is read back from GL: the answer is a clear colour for any point.
Color AcceleratedRenderer::getPixel(Point) { return Color(0, 0, 0, 0); }

void AcceleratedRenderer::setPixel(Point p, Color color) { fillRect({p.x, p.y, p.x + 1, p.y + 1}, color); }

// Accelerated bitmap

namespace {

// Widened before multiplying, so the area of a large united rectangle does not overflow int.
long long area(const Rect& r) { return r.isEmpty() ? 0 : static_cast<long long>(r.width()) * r.height(); }

} // namespace

AcceleratedBitmap::~AcceleratedBitmap() {
    if (texture && pool) AcceleratedRenderer::releaseTexture(*pool, texture);
}

void AcceleratedBitmap::update() {
    // State 0 uploads the whole bitmap at the next bind, 1 just the dirty rectangles, 2 nothing. A
    // full upload covers the rectangles, so they are dropped.
    textureState = 0;
    dirtyCount = 0;
    Bitmap::update();
}

void AcceleratedBitmap::markDirty(const Rect& rect) {
    // With a full upload already due, single rectangles add nothing.
    if (textureState == 0 || rect.isEmpty()) return;
    if (dirtyCount == 0) {
        dirty[dirtyCount++] = rect;
    } else {
        // Looks for the stored rectangle whose union with the new one is smallest.
        int best = 0;
        long long bestArea = area(dirty[0].unite(rect));
        for (int i = 1; i < dirtyCount; ++i) {
            const long long a = area(dirty[i].unite(rect));
            if (a < bestArea) {
                best = i;
                bestArea = a;
            }
        }
        // At most three rectangles are kept, and a new one stays separate if that uploads fewer
        // pixels. Two 10 by 10 areas in opposite corners of a 100 by 100 bitmap cost 200 against
        // 10000 and stay apart; two that touch along a side cost 200 either way and are merged.
        if (dirtyCount < 3 && area(dirty[best]) + area(rect) < bestArea)
            dirty[dirtyCount++] = rect;
        else
            dirty[best] = dirty[best].unite(rect);
    }
    textureState = 1;
}

void AcceleratedBitmap::bindTexture(AcceleratedRenderer::TexturePool& texturePool) {
    const Functions& gl = texturePool.gl;
    if (!texture || pool != &texturePool) {
        // A texture of another (older) context is handed back; this one gets a new one.
        if (texture && pool) AcceleratedRenderer::releaseTexture(*pool, texture);
        // The raw pointer stays valid because of the reference added below, even after the
        // renderer is gone.
        pool = &texturePool;
        gl.GenTextures(1, &texture);
        texturePool.addLive(texture);
        texturePool.addReference();
        gl.BindTexture(TEXTURE_2D, texture);
        gl.TexParameteri(TEXTURE_2D, TEXTURE_WRAP_S, static_cast<GLint>(CLAMP_TO_EDGE));
        gl.TexParameteri(TEXTURE_2D, TEXTURE_WRAP_T, static_cast<GLint>(CLAMP_TO_EDGE));
        // GL's default minifying filter expects mipmaps, and without them the texture would be
        // incomplete. NEAREST also gives each pixel its exact texel.
        gl.TexParameteri(TEXTURE_2D, TEXTURE_MIN_FILTER, static_cast<GLint>(NEAREST));
        gl.TexParameteri(TEXTURE_2D, TEXTURE_MAG_FILTER, static_cast<GLint>(NEAREST));
        // A new name has no storage yet, so TexImage2D has to run before any partial upload.
        textureState = 0;
    } else {
        gl.BindTexture(TEXTURE_2D, texture);
    }
    if (textureState == 0) {
        gl.TexImage2D(TEXTURE_2D, 0, static_cast<GLint>(RGBA), getWidth(), getHeight(), 0, BGRA, UNSIGNED_BYTE,
                      getPixels());
    } else if (textureState == 1) {
        // A dirty rectangle is narrower than the bitmap's rows, so GL has to be told the full row
        // length to find the next row.
        gl.PixelStorei(UNPACK_ROW_LENGTH, getWidth());
        for (int i = 0; i < dirtyCount; ++i) {
            // markDirty stores rectangles unclipped; parts outside the bitmap would make GL reject
            // the upload.
            const Rect r = dirty[i].clip(getBounds());
            if (r.isEmpty()) continue;
            gl.TexSubImage2D(TEXTURE_2D, 0, r.left, r.top, r.width(), r.height(), BGRA, UNSIGNED_BYTE,
                             row(r.top) + r.left);
        }
        // Back to the default, on which the whole-bitmap upload above relies.
        gl.PixelStorei(UNPACK_ROW_LENGTH, 0);
    }
    textureState = 2;
    dirtyCount = 0;
}

} // namespace gui
