// The OpenGL back end of a canvas: fixed-function OpenGL 1.3 with client-side arrays, two
// texture units joined by the combiner, and premultiplied-alpha blending. Bitmaps reach the GPU
// as textures of AcceleratedBitmap, uploaded when drawn.
#pragma once
#include "gui/Bitmap.h"
#include "gui/Canvas.h"
#include "gui/opengl/GLFunctions.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace gui {

class AcceleratedBitmap;

class AcceleratedRenderer : public Canvas::Owner {
public:
    // Textures of one renderer. Bitmaps may outlive the renderer and die on any thread, so the
    // lists and the count sit behind a lock; the pool is freed when the last holder lets go.
    class TexturePool {
    public:
        explicit TexturePool(const gl::Functions& functions) : gl(functions) {}
        void addReference();
        // Drops one reference; deletes the pool at 0.
        void release();
        void addLive(gl::GLuint name);
        // Moves name from the live to the pending list.
        void retire(gl::GLuint name);
        // Deletes the pending textures (with the context current).
        void deletePending();
        // Deletes every live and pending texture (with the context current).
        void deleteAll();
        std::size_t liveCount() const;
        std::size_t pendingCount() const;
        const gl::Functions gl;

    private:
        mutable std::mutex mutex;
        std::vector<gl::GLuint> live;
        std::vector<gl::GLuint> pending;
        int references = 1;
    };

    // Bit of accelerationFlags that allows a Matrox vendor.
    static constexpr int allowMatrox = 0x10;

    AcceleratedRenderer(const gl::Functions& gl, int accelerationFlags);
    ~AcceleratedRenderer() override;
    AcceleratedRenderer(const AcceleratedRenderer&) = delete;
    AcceleratedRenderer& operator=(const AcceleratedRenderer&) = delete;

    // With the context current: true when it is usable (else the window draws by GDI).
    bool initialize();
    // Fetches the extension entry points again (after the context became current on another
    // thread); false when one is missing.
    bool fetchExtensions();
    // Prepares a frame of viewport's size and clears it.
    void beginFrame(const Rect& viewport);
    // Deletes every texture of the pool (with the context current).
    static void deleteResources(TexturePool& pool) { pool.deleteAll(); }
    // A bitmap's texture is no longer needed; any thread, no OpenGL call.
    static void releaseTexture(TexturePool& pool, gl::GLuint name);

    TexturePool& getPool() { return *pool; }
    const gl::Functions& getFunctions() const { return gl; }
    const gl::Extensions& getExtensions() const { return ext; }
    const Rect& getBounds() const { return bounds; }
    // A row of a column of shaded triangles: its place (rows, or half rows in a built column) and
    // its colour as a premultiplied pixel.
    struct Knot {
        int row;
        Pixel colour;
    };

    // Columns of stride vertices each whose vertex numbers fit 16 bits: graphs and lines wider
    // than that draw in several batches.
    static int maxBatchColumns(int stride);
    // Vertices per column of the last graph or line drawn, and its columns.
    int getLastStride() const { return lastStride; }
    int getLastColumns() const { return static_cast<int>(meshMajors.size()); }

    Canvas& getCanvas() { return canvas; }

    void drawBitmap(Bitmap& bitmap, const Rect& dest, Point srcPoint, int alpha) override;
    void drawBitmapMasked(Bitmap& bitmap, const Rect& dest, Point srcPoint, Bitmap& mask, Point maskPoint,
                          int alpha) override;
    void drawLine(const Rect& clip, PointF from, PointF to, Color color, float width) override;
    void drawGraph(const GraphStyle& style, const Rect& clip, const Rect& dest, Point srcPoint, bool transposed,
                   int opacity) override;
    void fillRect(const Rect& rect, Color color) override;
    // Always transparent black: the renderer does not read back.
    Color getPixel(Point p) override;
    void setPixel(Point p, Color color) override;

private:
    void setColor(Color color);
    void setTexturing(bool on);
    void putQuad(const Rect& r);
    void putTexCoords(float* coords, const Rect& r, int originX, int originY, const Bitmap& bitmap);
    static AcceleratedBitmap* accelerated(Bitmap& bitmap);
    // Columns [begin, end) of a graph or line; collect(x, knots) gives the knots of column x.
    template <class Collect> void buildColumns(int begin, int end, bool closed, Collect&& collect);
    void addColumn(float major, const std::vector<Knot>& knots, bool closed);
    // Draws the built columns inside r; transposed columns run along y.
    void drawColumns(const Rect& r, bool transposed);

    const gl::Functions gl;
    int flags;
    Rect viewport;
    Rect bounds;
    Color cachedColor;
    bool colorValid = false;
    bool texturing = false;
    float texCoords0[8] = {};
    float texCoords1[8] = {};
    TexturePool* pool;
    std::vector<float> vertices;
    gl::Extensions ext;
    bool framed = false;
    // The columns being built, and their vertices and colours with a common stride.
    std::vector<float> meshMajors;
    std::vector<std::uint32_t> meshStarts;
    std::vector<Knot> meshRows;
    std::vector<Knot> knotsA;
    std::vector<std::vector<Knot>> pendingKnots;
    std::vector<float> meshVertices;
    std::vector<float> meshColours;
    std::vector<std::uint16_t> triangleIndices;
    int lastStride = 0;
    Canvas canvas{this};
};

// A bitmap that keeps an OpenGL texture of its pixels, re-uploading only what changed. Pixels
// are uploaded as bytes blue, green, red, transparency.
class AcceleratedBitmap : public Bitmap {
public:
    AcceleratedBitmap() = default;
    ~AcceleratedBitmap() override;

    // Creates the texture on first use and uploads what is stale; leaves it bound.
    void bindTexture(AcceleratedRenderer::TexturePool& pool);
    // 0 whole texture stale, 1 only the dirty rectangles, 2 current.
    int getTextureState() const { return textureState; }
    int getDirtyCount() const { return dirtyCount; }
    gl::GLuint getTexture() const { return texture; }

protected:
    void update() override;
    void markDirty(const Rect& rect) override;

private:
    Rect dirty[3];
    int dirtyCount = 0;
    AcceleratedRenderer::TexturePool* pool = nullptr;
    gl::GLuint texture = 0;
    int textureState = 0;
};

} // namespace gui
