#include "gui/opengl/AcceleratedRenderer.h"

#include "gui/CurvePen.h"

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
    std::lock_guard<std::mutex> lock(mutex);
    ++references;
}

void AcceleratedRenderer::TexturePool::release() {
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
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = std::find(live.begin(), live.end(), name);
    if (it == live.end()) return; // already deleted with the context's resources
    live.erase(it);
    pending.push_back(name);
}

void AcceleratedRenderer::TexturePool::deletePending() {
    std::vector<GLuint> names;
    {
        std::lock_guard<std::mutex> lock(mutex);
        names.swap(pending);
    }
    if (!names.empty()) gl.DeleteTextures(static_cast<GLsizei>(names.size()), names.data());
}

void AcceleratedRenderer::TexturePool::deleteAll() {
    std::vector<GLuint> names;
    {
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
    : gl(gl), flags(accelerationFlags), pool(new TexturePool(gl)) {}

AcceleratedRenderer::~AcceleratedRenderer() { pool->release(); }

void AcceleratedRenderer::releaseTexture(TexturePool& pool, GLuint name) {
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
    if (std::sscanf(version.c_str(), "%d.%d", &major, &minor) != 2) return false;
    if (major < 1 || (major == 1 && minor < 3)) return false;
    // The extension string may be null on a broken context: then nothing is supported.
    if (!hasExtension(glText(gl, EXTENSIONS), "GL_ARB_texture_non_power_of_two")) return false;
    std::string vendor = glText(gl, VENDOR);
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
    ext.ActiveTexture(TEXTURE0);

    gl.Enable(BLEND);
    gl.BlendFunc(ONE, ONE_MINUS_SRC_ALPHA);

    gl.EnableClientState(VERTEX_ARRAY);
    ext.ClientActiveTexture(TEXTURE1);
    gl.TexCoordPointer(2, FLOAT, 0, texCoords1);
    ext.ClientActiveTexture(TEXTURE0);
    gl.TexCoordPointer(2, FLOAT, 0, texCoords0);
    colorValid = false;
    texturing = false;
    return true;
}

void AcceleratedRenderer::beginFrame(const Rect& newViewport) {
    if (!(newViewport == viewport) || indexWidth < 0) {
        const int w = std::max(0, newViewport.width());
        const int h = std::max(0, newViewport.height());
        if (w != indexWidth) {
            for (int k : {5, 9}) {
                auto& list = k == 5 ? indices6 : indices10;
                list.clear();
                // Vertex numbers are 16 bits: a batch holds at most maxStripColumns(k) columns.
                const int columns = std::min(w + 1, maxStripColumns(k));
                list.reserve(static_cast<std::size_t>(k) * static_cast<std::size_t>(columns) * 2);
                for (int j = 0; j < k; ++j)
                    for (int i = 0; i < columns; ++i) {
                        list.push_back(static_cast<std::uint16_t>((k + 1) * i + j));
                        list.push_back(static_cast<std::uint16_t>((k + 1) * i + j + 1));
                    }
            }
            colors.assign(static_cast<std::size_t>(w + 1) * 10 * 4, 0.0f);
            vertices.reserve(static_cast<std::size_t>(std::max((w + 1) * 10, 16)) * 2);
            indexWidth = w;
        }
        gl.Viewport(newViewport.left, newViewport.top, w, h);
        gl.MatrixMode(PROJECTION);
        gl.LoadIdentity();
        gl.Ortho(0, w, h, 0, 0, 1);
        gl.MatrixMode(MODELVIEW);
        viewport = newViewport;
        bounds = Rect(0, 0, w, h);
    }
    pool->deletePending();
    gl.Clear(COLOR_BUFFER_BIT);
    vertices.assign(2, 0.0f);
    gl.VertexPointer(2, FLOAT, 0, vertices.data());
    canvas.clip.set(bounds);
    canvas.origin.set(Point());
}

void AcceleratedRenderer::setColor(Color c) {
    if (colorValid && c == cachedColor) return;
    const float a = static_cast<float>(c.a);
    gl.Color4f(static_cast<float>(c.r) * a / 65025.0f, static_cast<float>(c.g) * a / 65025.0f,
               static_cast<float>(c.b) * a / 65025.0f, a / 255.0f);
    cachedColor = c;
    colorValid = true;
}

void AcceleratedRenderer::setTexturing(bool on) {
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
    const float q[8] = {l, t, rt, t, l, b, rt, b};
    std::copy(q, q + 8, vertices.begin());
}

void AcceleratedRenderer::putTexCoords(float* coords, const Rect& r, int originX, int originY, const Bitmap& bitmap) {
    const float w = static_cast<float>(bitmap.getWidth()), h = static_cast<float>(bitmap.getHeight());
    const float l = static_cast<float>(r.left - originX) / w, t = static_cast<float>(r.top - originY) / h;
    const float rt = static_cast<float>(r.right - originX) / w, b = static_cast<float>(r.bottom - originY) / h;
    const float q[8] = {l, t, rt, t, l, b, rt, b};
    std::copy(q, q + 8, coords);
}

AcceleratedBitmap* AcceleratedRenderer::accelerated(Bitmap& bitmap) { return dynamic_cast<AcceleratedBitmap*>(&bitmap); }

void AcceleratedRenderer::fillRect(const Rect& rect, Color color) {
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
    const Rect r = bounds.clip(dest).clip(bitmap.getBounds().offset(ox, oy));
    if (r.isEmpty()) return;
    texture->bindTexture(*pool);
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
    const Rect r = bounds.clip(dest).clip(bitmap.getBounds().offset(ox, oy)).clip(mask.getBounds().offset(mx, my));
    if (r.isEmpty()) return;
    texture->bindTexture(*pool);
    setColor(Color(0, 0, 0, static_cast<std::uint8_t>(alpha & 0xff)));
    putQuad(r);
    putTexCoords(texCoords0, r, ox, oy, bitmap);
    putTexCoords(texCoords1, r, mx, my, mask);
    setTexturing(true);
    ext.ActiveTexture(TEXTURE1);
    maskTexture->bindTexture(*pool);
    gl.Enable(TEXTURE_2D);
    ext.ClientActiveTexture(TEXTURE1);
    gl.EnableClientState(TEXTURE_COORD_ARRAY);
    gl.DrawArrays(TRIANGLE_STRIP, 0, 4);
    gl.DisableClientState(TEXTURE_COORD_ARRAY);
    ext.ClientActiveTexture(TEXTURE0);
    gl.Disable(TEXTURE_2D);
    ext.ActiveTexture(TEXTURE0);
}

void AcceleratedRenderer::drawLine(const Rect& clip, PointF from, PointF to, Color color, float width) {
    const Rect r = bounds.clip(clip);
    if (r.isEmpty()) return;
    // Worked along the major axis: (major, minor) is (x, y) for a mostly horizontal line.
    const float dx = to.x - from.x, dy = to.y - from.y;
    const bool transposed = std::fabs(dy) > std::fabs(dx);
    float a0 = from.x, b0 = from.y, a1 = to.x, b1 = to.y;
    if (transposed) {
        std::swap(a0, b0);
        std::swap(a1, b1);
    }
    const float major = a1 - a0;
    if (std::fabs(major) < 0.01f) return;
    const float slope = (b1 - b0) / major;
    if (a1 < a0) {
        std::swap(a0, a1);
        std::swap(b0, b1);
        a0 += 1.0f, a1 += 1.0f;
        b0 += slope, b1 += slope;
    }
    const float outer = std::sqrt(slope * slope + 1.0f) * width * 0.5f + std::fabs(slope) * 0.5f;
    const float inner = std::max(outer - std::fabs(slope), 0.5f);
    const float columns[4] = {a0 - 0.5f, a0 + 0.5f, a1 - 0.5f, a1 + 0.5f};
    const float centres[4] = {b0 - slope, b0, b1 - slope, b1};
    const float rows[4] = {-outer, -inner + 1.0f, inner, outer + 1.0f};
    const float alpha = static_cast<float>(color.a) / 255.0f;
    const float rgba[4] = {static_cast<float>(color.r) / 255.0f * alpha, static_cast<float>(color.g) / 255.0f * alpha,
                           static_cast<float>(color.b) / 255.0f * alpha, alpha};
    vertices.resize(32);
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 4; ++k) {
            const int v = c * 4 + k;
            float mj = columns[c], mn = centres[c] + rows[k];
            if (transposed) std::swap(mj, mn);
            vertices[static_cast<std::size_t>(v) * 2] = mj;
            vertices[static_cast<std::size_t>(v) * 2 + 1] = mn;
            const bool core = (c == 1 || c == 2) && (k == 1 || k == 2);
            for (int i = 0; i < 4; ++i) colors[static_cast<std::size_t>(v) * 4 + i] = core ? rgba[i] : 0.0f;
        }
    setTexturing(false);
    gl.Scissor(r.left, bounds.height() - r.bottom, r.width(), r.height());
    gl.Enable(SCISSOR_TEST);
    gl.ColorPointer(4, FLOAT, 0, colors.data());
    gl.EnableClientState(COLOR_ARRAY);
    static const GLubyte strips[3][8] = {
        {0, 1, 4, 5, 8, 9, 12, 13}, {1, 2, 5, 6, 9, 10, 13, 14}, {2, 3, 6, 7, 10, 11, 14, 15}};
    for (const auto& strip : strips) gl.DrawElements(TRIANGLE_STRIP, 8, UNSIGNED_BYTE, strip);
    gl.DisableClientState(COLOR_ARRAY);
    gl.Disable(SCISSOR_TEST);
    colorValid = false;
}

namespace {

struct Premultiplied {
    float r = 0, g = 0, b = 0, a = 0;
};

Premultiplied premultiply(Color c) {
    const float a = static_cast<float>(c.a);
    return {static_cast<float>(c.r) * a / 65025.0f, static_cast<float>(c.g) * a / 65025.0f,
            static_cast<float>(c.b) * a / 65025.0f, a / 255.0f};
}

Premultiplied mixColours(const Premultiplied& a, const Premultiplied& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

bool slopesApart(const CurvePen& a, const CurvePen& b) {
    return std::fabs(a.upperSlope - b.upperSlope) > 0.2f || std::fabs(a.lowerSlope - b.lowerSlope) > 0.2f;
}

} // namespace

// The graph as Gouraud-shaded strips: per emitted column 4 vertices per curve (the region below,
// the lower edge, the core and the upper edge of its pen) and two for the region above.
void AcceleratedRenderer::drawGraph(const GraphStyle& style, const Rect& clip, const Rect& dest, Point src, bool,
                                    int opacity) {
    const Rect r = bounds.clip(clip);
    const int count = std::clamp(static_cast<int>(style.curveCount), 0, 2);
    if (r.isEmpty() || count == 0) return;
    const int perColumn = 4 * count + 2;
    const int k = perColumn - 1;
    const std::vector<std::uint16_t>& strips = getStripIndices(k);
    const int batchColumns = static_cast<int>(strips.size()) / (2 * k);
    if (batchColumns < 2) return;

    opacity = std::clamp(opacity, 0, 255);
    const auto weigh = [opacity](Color c) {
        c.a = static_cast<std::uint8_t>(div255(c.a * opacity));
        return c;
    };
    const Color top = weigh(style.top), bottom = weigh(style.bottom);
    Color above[2], line[2], below[2];
    CurvePen current[2], next[2], emitted[2];
    for (int i = 0; i < count; ++i) {
        const GraphStyle::CurveStyle& cs = style.curves[i];
        above[i] = weigh(cs.above);
        line[i] = weigh(cs.line);
        below[i] = weigh(cs.below);
        current[i].yOffset = static_cast<float>(dest.top - src.y);
        current[i].start(cs, r.left - dest.left + src.x);
        next[i] = current[i];
        next[i].advance();
    }
    const Premultiplied pTop = premultiply(top), pBottom = premultiply(bottom);
    Premultiplied pAbove[2], pLine[2], pBelow[2];
    for (int i = 0; i < count; ++i) {
        pAbove[i] = premultiply(above[i]);
        pLine[i] = premultiply(line[i]);
        pBelow[i] = premultiply(below[i]);
    }
    const int last = count - 1;
    const bool belowGradient = !(below[last] == bottom);
    const bool aboveGradient = !(top == above[0]);
    const float destTop = static_cast<float>(dest.top);
    const float destHeight = static_cast<float>(std::max(dest.height(), 1));
    const auto along = [&](float y) { return std::clamp((y - destTop) / destHeight, 0.0f, 1.0f); };

    // The vertex array was reserved in beginFrame for (width + 1) x 10 vertices.
    const std::size_t maxColumns = static_cast<std::size_t>(r.width()) + 1;
    vertices.resize(maxColumns * static_cast<std::size_t>(perColumn) * 2);
    int columns = 0;
    for (int x = r.left; x <= r.right; ++x) {
        bool emit = x == r.left || x == r.right;
        for (int i = 0; i < count && !emit; ++i)
            emit = slopesApart(next[i], emitted[i]) || slopesApart(next[i], current[i]);
        if (emit) {
            float* vx = vertices.data() + static_cast<std::size_t>(columns) * perColumn * 2;
            float* cx = colors.data() + static_cast<std::size_t>(columns) * perColumn * 4;
            const float px = static_cast<float>(x) + 0.499f;
            float ys[10];
            int n = 0;
            float limit = static_cast<float>(dest.bottom);
            for (int i = last; i >= 0; --i) {
                const CurvePen& pen = current[i];
                const float v = pen.centre();
                if (i == last) limit = std::max(limit, pen.outerBottom + 1);
                float y[4] = {limit, pen.outerBottom + 1, std::max(pen.innerBottom, v + 0.5f),
                              std::min(pen.innerTop + 1, v + 0.5f)};
                float cap = limit;
                if (i != last && pen.outerBottom + 1 > limit) {
                    // The pen reaches into the curve below: meet it at the vertex emitted before.
                    float m = ys[n - 1];
                    y[3] = std::min(y[3], m);
                    if (m - y[3] > 1) m = (m + y[3]) * 0.5f;
                    y[0] = y[1] = y[2] = m;
                    cap = m;
                }
                for (float& value : y) ys[n++] = std::min(value, cap);
                limit = std::min(limit, pen.outerTop);
            }
            ys[n++] = limit;
            ys[n++] = std::min(limit, destTop);
            Premultiplied cs[10];
            cs[0] = pBottom;
            for (int i = last, b = 0; i >= 0; --i, b += 4) {
                cs[b + 1] = pBelow[i];
                cs[b + 2] = cs[b + 3] = pLine[i];
                cs[b + 4] = pAbove[i];
            }
            cs[n - 1] = pTop;
            if (belowGradient) cs[1] = mixColours(pBelow[last], pBottom, along(ys[1]));
            if (aboveGradient) cs[n - 2] = mixColours(pTop, pAbove[0], along(ys[n - 2]));
            for (int j = 0; j < n; ++j) {
                vx[j * 2] = px;
                vx[j * 2 + 1] = ys[j];
                cx[j * 4] = cs[j].r;
                cx[j * 4 + 1] = cs[j].g;
                cx[j * 4 + 2] = cs[j].b;
                cx[j * 4 + 3] = cs[j].a;
            }
            ++columns;
            for (int i = 0; i < count; ++i) emitted[i] = current[i];
        }
        for (int i = 0; i < count; ++i) {
            current[i] = next[i];
            next[i].advance();
        }
    }

    setTexturing(false);
    gl.Scissor(r.left, bounds.height() - r.bottom, r.width(), r.height());
    gl.Enable(SCISSOR_TEST);
    // Strip row j joins vertex rows j and j + 1; a wide graph is drawn in batches of columns
    // that share their edge column, so the 16-bit indices never overflow.
    const auto drawRow = [&](int j, const Color* single) {
        if (single) {
            if (single->a == 0) return;
            gl.DisableClientState(COLOR_ARRAY);
            setColor(*single);
        } else {
            gl.EnableClientState(COLOR_ARRAY);
        }
        for (int start = 0; start < columns - 1; start += batchColumns - 1) {
            const int n = std::min(batchColumns, columns - start);
            const std::size_t first = static_cast<std::size_t>(start) * perColumn;
            gl.VertexPointer(2, FLOAT, 0, vertices.data() + first * 2);
            gl.ColorPointer(4, FLOAT, 0, colors.data() + first * 4);
            gl.DrawElements(TRIANGLE_STRIP, 2 * n, UNSIGNED_SHORT,
                            strips.data() + static_cast<std::size_t>(j) * batchColumns * 2);
        }
    };
    for (int i = last, b = 0; i >= 0; --i, b += 4) {
        const Color& lower = i == last ? bottom : above[i + 1];
        const bool plain = lower == below[i] && !(i == last && belowGradient);
        drawRow(b, plain ? &lower : nullptr);
        drawRow(b + 1, nullptr);
        drawRow(b + 3, nullptr);
        drawRow(b + 2, &line[i]);
    }
    drawRow(perColumn - 2, aboveGradient ? nullptr : &top);
    gl.DisableClientState(COLOR_ARRAY);
    gl.VertexPointer(2, FLOAT, 0, vertices.data());
    gl.Disable(SCISSOR_TEST);
    colorValid = false;
}

Color AcceleratedRenderer::getPixel(Point) { return Color(0, 0, 0, 0); }

void AcceleratedRenderer::setPixel(Point p, Color color) { fillRect({p.x, p.y, p.x + 1, p.y + 1}, color); }

// Accelerated bitmap

namespace {

long long area(const Rect& r) { return r.isEmpty() ? 0 : static_cast<long long>(r.width()) * r.height(); }

} // namespace

AcceleratedBitmap::~AcceleratedBitmap() {
    if (texture && pool) AcceleratedRenderer::releaseTexture(*pool, texture);
}

void AcceleratedBitmap::update() {
    textureState = 0;
    dirtyCount = 0;
    Bitmap::update();
}

void AcceleratedBitmap::markDirty(const Rect& rect) {
    if (textureState == 0 || rect.isEmpty()) return;
    if (dirtyCount == 0) {
        dirty[dirtyCount++] = rect;
    } else {
        int best = 0;
        long long bestArea = area(dirty[0].unite(rect));
        for (int i = 1; i < dirtyCount; ++i) {
            const long long a = area(dirty[i].unite(rect));
            if (a < bestArea) {
                best = i;
                bestArea = a;
            }
        }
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
        pool = &texturePool;
        gl.GenTextures(1, &texture);
        texturePool.addLive(texture);
        texturePool.addReference();
        gl.BindTexture(TEXTURE_2D, texture);
        gl.TexParameteri(TEXTURE_2D, TEXTURE_WRAP_S, static_cast<GLint>(CLAMP_TO_EDGE));
        gl.TexParameteri(TEXTURE_2D, TEXTURE_WRAP_T, static_cast<GLint>(CLAMP_TO_EDGE));
        gl.TexParameteri(TEXTURE_2D, TEXTURE_MIN_FILTER, static_cast<GLint>(NEAREST));
        gl.TexParameteri(TEXTURE_2D, TEXTURE_MAG_FILTER, static_cast<GLint>(NEAREST));
        textureState = 0;
    } else {
        gl.BindTexture(TEXTURE_2D, texture);
    }
    if (textureState == 0) {
        gl.TexImage2D(TEXTURE_2D, 0, static_cast<GLint>(RGBA), getWidth(), getHeight(), 0, BGRA, UNSIGNED_BYTE,
                      getPixels());
    } else if (textureState == 1) {
        gl.PixelStorei(UNPACK_ROW_LENGTH, getWidth());
        for (int i = 0; i < dirtyCount; ++i) {
            const Rect r = dirty[i].clip(getBounds());
            if (r.isEmpty()) continue;
            gl.TexSubImage2D(TEXTURE_2D, 0, r.left, r.top, r.width(), r.height(), BGRA, UNSIGNED_BYTE,
                             row(r.top) + r.left);
        }
        gl.PixelStorei(UNPACK_ROW_LENGTH, 0);
    }
    textureState = 2;
    dirtyCount = 0;
}

} // namespace gui
