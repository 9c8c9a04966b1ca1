// The OpenGL renderer against a recording fake of OpenGL: set-up refusals, upload accounting,
// texture lifetime and strip indices.
#include "gui/Curve.h"
#include "gui/GraphStyle.h"
#include "gui/MemoryBitmap.h"
#include "gui/opengl/AcceleratedRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace gui;
using namespace gui::gl;

struct Upload {
    bool whole;
    int x, y, w, h;
};

struct FakeGL {
    std::string version = "2.1 Mesa";
    std::string vendor = "Mesa";
    bool nullExtensions = false;
    std::string extensions = "GL_ARB_multitexture GL_ARB_texture_non_power_of_two";
    bool missingEntryPoint = false;
    std::vector<Upload> uploads;
    std::vector<GLuint> deleted;
    int draws = 0;
    GLuint nextName = 1;
    // Indexed draws: the vertex array's start and the highest vertex number of each.
    const float* vertexArray = nullptr;
    std::vector<std::pair<const float*, int>> indexed;
    std::vector<int> indexCounts;
} fake;

void ORVELLA_GLAPI noEnum(GLenum) {}
void ORVELLA_GLAPI noArgs() {}
void ORVELLA_GLAPI texEnvi(GLenum, GLenum, GLint) {}
void ORVELLA_GLAPI twoEnums(GLenum, GLenum) {}
void ORVELLA_GLAPI pointer(GLint, GLenum, GLsizei, const void*) {}
void ORVELLA_GLAPI vertexPointer(GLint, GLenum, GLsizei, const void* p) { fake.vertexArray = static_cast<const float*>(p); }
void ORVELLA_GLAPI rect4(GLint, GLint, GLsizei, GLsizei) {}
void ORVELLA_GLAPI ortho(GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble) {}
void ORVELLA_GLAPI clear(GLbitfield) {}
void ORVELLA_GLAPI color4f(GLfloat, GLfloat, GLfloat, GLfloat) {}
void ORVELLA_GLAPI drawArrays(GLenum, GLint, GLsizei) { ++fake.draws; }
void ORVELLA_GLAPI drawElements(GLenum, GLsizei count, GLenum type, const void* indices) {
    ++fake.draws;
    if (type != UNSIGNED_SHORT) return;
    const auto* list = static_cast<const std::uint16_t*>(indices);
    fake.indexed.emplace_back(fake.vertexArray, *std::max_element(list, list + count));
    fake.indexCounts.push_back(count);
}
void ORVELLA_GLAPI genTextures(GLsizei n, GLuint* names) {
    for (int i = 0; i < n; ++i) names[i] = fake.nextName++;
}
void ORVELLA_GLAPI bindTexture(GLenum, GLuint) {}
void ORVELLA_GLAPI texParameteri(GLenum, GLenum, GLint) {}
void ORVELLA_GLAPI texImage(GLenum, GLint, GLint, GLsizei w, GLsizei h, GLint, GLenum, GLenum, const void*) {
    fake.uploads.push_back({true, 0, 0, w, h});
}
void ORVELLA_GLAPI texSubImage(GLenum, GLint, GLint x, GLint y, GLsizei w, GLsizei h, GLenum, GLenum, const void*) {
    fake.uploads.push_back({false, x, y, w, h});
}
void ORVELLA_GLAPI pixelStorei(GLenum, GLint) {}
void ORVELLA_GLAPI deleteTextures(GLsizei n, const GLuint* names) { fake.deleted.insert(fake.deleted.end(), names, names + n); }
const GLubyte* ORVELLA_GLAPI getString(GLenum name) {
    const std::string* s = name == VERSION ? &fake.version : name == VENDOR ? &fake.vendor : &fake.extensions;
    if (name == EXTENSIONS && fake.nullExtensions) return nullptr;
    return reinterpret_cast<const GLubyte*>(s->c_str());
}
void ORVELLA_GLAPI activeTexture(GLenum) {}
void ORVELLA_GLAPI multiTexCoord(GLenum, GLfloat, GLfloat) {}
void* procAddress(const char* name) {
    const std::string n = name;
    if (n == "glActiveTexture" || n == "glClientActiveTexture") return reinterpret_cast<void*>(activeTexture);
    if (n == "glMultiTexCoord2f" && !fake.missingEntryPoint) return reinterpret_cast<void*>(multiTexCoord);
    return nullptr;
}

Functions fakeFunctions() {
    Functions f;
    f.GetString = getString;
    f.MatrixMode = noEnum;
    f.LoadIdentity = noArgs;
    f.ShadeModel = noEnum;
    f.Disable = noEnum;
    f.Enable = noEnum;
    f.TexEnvi = texEnvi;
    f.BlendFunc = twoEnums;
    f.EnableClientState = noEnum;
    f.DisableClientState = noEnum;
    f.VertexPointer = vertexPointer;
    f.ColorPointer = pointer;
    f.TexCoordPointer = pointer;
    f.Viewport = rect4;
    f.Ortho = ortho;
    f.Clear = clear;
    f.Scissor = rect4;
    f.Color4f = color4f;
    f.DrawArrays = drawArrays;
    f.DrawElements = drawElements;
    f.GenTextures = genTextures;
    f.BindTexture = bindTexture;
    f.TexParameteri = texParameteri;
    f.TexImage2D = texImage;
    f.TexSubImage2D = texSubImage;
    f.PixelStorei = pixelStorei;
    f.DeleteTextures = deleteTextures;
    f.getProcAddress = procAddress;
    return f;
}

class TestBitmap : public AcceleratedBitmap {
public:
    TestBitmap(int w, int h) { setSize(w, h); }

protected:
    Pixel colorToPixel(Color c) const override {
        return static_cast<Pixel>(c.b) | static_cast<Pixel>(c.g) << 8 | static_cast<Pixel>(c.r) << 16 |
               static_cast<Pixel>(c.a) << 24;
    }
    Color pixelToColor(Pixel p, int alpha) const override {
        return Color(static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8), static_cast<std::uint8_t>(p),
                     static_cast<std::uint8_t>(alpha));
    }
};

class Renderer : public ::testing::Test {
protected:
    void SetUp() override { fake = FakeGL(); }
    Functions functions = fakeFunctions();
};

TEST_F(Renderer, InitializeRefusesUnfitContexts) {
    struct Case {
        const char* version;
        const char* vendor;
        bool nullExtensions;
        bool missingEntryPoint;
        int flags;
        bool accepted;
    };
    const Case cases[] = {
        {"2.1 Mesa 22.3.6", "Mesa", false, false, 0, true},
        {"1.3", "Mesa", false, false, 0, true},
        {"1.2.1", "Mesa", false, false, 0, false},
        {"OpenGL", "Mesa", false, false, 0, false},
        {"4", "Mesa", false, false, 0, false},
        {"", "Mesa", false, false, 0, false},
        {"2.1", "Matrox Graphics Inc.", false, false, 0, false},
        {"2.1", "MATROX", false, false, 0, false},
        {"2.1", "matrox", false, false, 0, false},
        {"2.1", "mAtRoX", false, false, AcceleratedRenderer::allowMatrox, true},
        {"2.1", "Mesa", true, false, 0, false},
        {"2.1", "Mesa", false, true, 0, false},
    };
    for (const Case& c : cases) {
        fake = FakeGL();
        fake.version = c.version;
        fake.vendor = c.vendor;
        fake.nullExtensions = c.nullExtensions;
        fake.missingEntryPoint = c.missingEntryPoint;
        AcceleratedRenderer renderer(functions, c.flags);
        EXPECT_EQ(renderer.initialize(), c.accepted) << c.version << " / " << c.vendor;
    }
    // The extension must be a whole word of the list.
    fake = FakeGL();
    fake.extensions = "GL_ARB_texture_non_power_of_two_x GL_EXT_other";
    AcceleratedRenderer renderer(functions, 0);
    EXPECT_FALSE(renderer.initialize());
}

TEST_F(Renderer, UploadsOnlyWhatChanged) {
    AcceleratedRenderer renderer(functions, 0);
    ASSERT_TRUE(renderer.initialize());
    TestBitmap bitmap(40, 30);
    bitmap.getCanvas().fillRect({0, 0, 40, 30}, Color(10, 20, 30));
    renderer.beginFrame({0, 0, 100, 80});

    renderer.getCanvas().blit(bitmap, {5, 5, 45, 35}, {0, 0});
    ASSERT_EQ(fake.uploads.size(), 1u);
    EXPECT_TRUE(fake.uploads[0].whole);
    EXPECT_EQ(fake.uploads[0].w, 40);
    EXPECT_EQ(fake.uploads[0].h, 30);
    EXPECT_EQ(bitmap.getTextureState(), 2);

    // Drawing again uploads nothing; a pixel uploads 1 x 1.
    fake.uploads.clear();
    renderer.getCanvas().blit(bitmap, {5, 5, 45, 35}, {0, 0});
    EXPECT_TRUE(fake.uploads.empty());
    bitmap.setPixel({7, 9}, Color(255, 0, 0));
    renderer.getCanvas().blit(bitmap, {5, 5, 45, 35}, {0, 0});
    ASSERT_EQ(fake.uploads.size(), 1u);
    EXPECT_FALSE(fake.uploads[0].whole);
    EXPECT_EQ(fake.uploads[0].x, 7);
    EXPECT_EQ(fake.uploads[0].y, 9);
    EXPECT_EQ(fake.uploads[0].w, 1);
    EXPECT_EQ(fake.uploads[0].h, 1);

    // Four separate small rectangles: at most three uploads, covering all four.
    fake.uploads.clear();
    const Rect spots[] = {{0, 0, 2, 2}, {30, 0, 32, 2}, {0, 25, 2, 27}, {31, 1, 33, 3}};
    for (const Rect& r : spots) bitmap.getCanvas().fillRect(r, Color(1, 2, 3));
    renderer.getCanvas().blit(bitmap, {5, 5, 45, 35}, {0, 0});
    EXPECT_LE(fake.uploads.size(), 3u);
    for (const Rect& r : spots) {
        bool covered = false;
        for (const Upload& u : fake.uploads)
            covered |= !u.whole && u.x <= r.left && u.y <= r.top && u.x + u.w >= r.right && u.y + u.h >= r.bottom;
        EXPECT_TRUE(covered) << r.left << "," << r.top;
    }
    // The fourth joined the one nearest to it: the union of the second and fourth.
    bool merged = false;
    for (const Upload& u : fake.uploads) merged |= u.x == 30 && u.y == 0 && u.w == 3 && u.h == 3;
    EXPECT_TRUE(merged);

    // A size change uploads the whole texture again.
    fake.uploads.clear();
    bitmap.setSize(20, 20);
    bitmap.getCanvas().fillRect({0, 0, 20, 20}, Color(1, 2, 3));
    renderer.getCanvas().blit(bitmap, {0, 0, 20, 20}, {0, 0});
    ASSERT_EQ(fake.uploads.size(), 1u);
    EXPECT_TRUE(fake.uploads[0].whole);
    EXPECT_EQ(fake.uploads[0].w, 20);
}

TEST_F(Renderer, DrawsNothingOutsideTheFrame) {
    AcceleratedRenderer renderer(functions, 0);
    ASSERT_TRUE(renderer.initialize());
    renderer.beginFrame({0, 0, 50, 40});
    renderer.fillRect({60, 0, 70, 10}, Color(1, 2, 3));
    renderer.fillRect({0, 40, 10, 50}, Color(1, 2, 3));
    TestBitmap bitmap(8, 8);
    renderer.drawBitmap(bitmap, {50, 0, 58, 8}, {0, 0}, 255);
    EXPECT_EQ(fake.draws, 0);
    EXPECT_TRUE(fake.uploads.empty());
    renderer.fillRect({45, 35, 70, 70}, Color(1, 2, 3));
    EXPECT_EQ(fake.draws, 1);
    EXPECT_EQ(renderer.getPixel({46, 36}), Color(0, 0, 0, 0));
}

TEST_F(Renderer, LinesDrawOnlyInsideTheirClip) {
    AcceleratedRenderer renderer(functions, 0);
    ASSERT_TRUE(renderer.initialize());
    renderer.beginFrame({0, 0, 50, 40});
    renderer.drawLine({0, 0, 50, 40}, {5, 5}, {5.005f, 5.005f}, Color(1, 2, 3), 1.0f); // too short
    renderer.drawLine({60, 0, 70, 10}, {5, 5}, {30, 20}, Color(1, 2, 3), 1.0f);        // clipped away
    EXPECT_EQ(fake.draws, 0);
    // A level line: clear, the pen row, clear. Its columns 5 to 29 are alike and 30 is empty:
    // the left edge, the centres of 5, 29 and 30 and the right edge, each with three rows.
    renderer.drawLine({0, 0, 50, 40}, {5, 20}, {30, 20}, Color(1, 2, 3), 1.0f);
    EXPECT_EQ(renderer.getLastStride(), 3);
    ASSERT_EQ(fake.indexCounts.size(), 1u);
    // Two gaps between rows, two triangles each, between the first three columns; one each
    // towards the empty column (its rows meet), none beyond it.
    EXPECT_EQ(fake.indexCounts[0], (2 * 2 * 2 + 2) * 3);
    renderer.drawLine({0, 0, 50, 40}, {30, 20}, {5, 5}, Color(1, 2, 3), 1.0f);
    renderer.drawLine({0, 0, 50, 40}, {10, 2}, {12, 38}, Color(1, 2, 3), 2.0f);
    EXPECT_EQ(fake.draws, 3);
}

TEST_F(Renderer, TexturesOfDestroyedBitmapsAreDeletedAtTheNextFrame) {
    auto* renderer = new AcceleratedRenderer(functions, 0);
    ASSERT_TRUE(renderer->initialize());
    renderer->beginFrame({0, 0, 50, 40});
    auto* a = new TestBitmap(4, 4);
    auto* b = new TestBitmap(4, 4);
    auto* survivor = new TestBitmap(4, 4);
    renderer->drawBitmap(*a, {0, 0, 4, 4}, {0, 0}, 255);
    renderer->drawBitmap(*b, {0, 0, 4, 4}, {0, 0}, 255);
    renderer->drawBitmap(*survivor, {0, 0, 4, 4}, {0, 0}, 255);
    const GLuint nameA = a->getTexture();
    EXPECT_EQ(renderer->getPool().liveCount(), 3u);

    // Bitmaps die on other threads, at once: no OpenGL call there, the pool's count stays right.
    std::thread t1([a] { delete a; });
    std::thread t2([b] { delete b; });
    t1.join();
    t2.join();
    EXPECT_TRUE(fake.deleted.empty());
    EXPECT_EQ(renderer->getPool().pendingCount(), 2u);
    renderer->beginFrame({0, 0, 50, 40});
    EXPECT_EQ(fake.deleted.size(), 2u);
    EXPECT_NE(std::find(fake.deleted.begin(), fake.deleted.end(), nameA), fake.deleted.end());

    // Dropping the resources deletes the rest; the bitmap outlives the renderer.
    AcceleratedRenderer::deleteResources(renderer->getPool());
    EXPECT_EQ(fake.deleted.size(), 3u);
    EXPECT_EQ(renderer->getPool().liveCount(), 0u);
    delete renderer;
    delete survivor;
    EXPECT_EQ(fake.deleted.size(), 3u);
}

struct Flat : Curve {
    float evaluate(float) const override { return 10.0f; }
};
// Slowly rising: its pen keeps its rows for a while and changes its colours evenly.
struct Ramp : Curve {
    float evaluate(float x) const override { return 10.0f + 0.02f * x; }
};
// Its slope flips every column, so every column is emitted.
struct Zigzag : Curve {
    float evaluate(float x) const override { return static_cast<int>(x) % 2 ? 12.0f : 10.0f; }
};

TEST_F(Renderer, GraphsEmitColumnsWhereTheyChangeAndBatchWideFrames) {
    AcceleratedRenderer renderer(functions, 0);
    ASSERT_TRUE(renderer.initialize());
    renderer.beginFrame({0, 0, 100, 40});
    const Flat flat;
    GraphStyle one(flat, Color(255, 255, 255), Color(0, 0, 0, 0), Color(0, 0, 200), 1.0f);
    renderer.drawGraph(one, {0, 0, 100, 40}, {0, 0, 100, 40}, {0, 0}, false, 255);
    // A flat curve: every column alike, so the left edge, the centres of columns 0, 32, 64, 96
    // (spans are at most 32 columns long) and 99, and the right edge, each with the frame's top
    // and bottom, the ends of the runs above and below and the pen rows; two triangles for each
    // gap between rows, between each two columns, but none for the two gaps of the clear run
    // above (from the frame's top to its first row, and to its last).
    const int rows = renderer.getLastStride();
    EXPECT_LE(rows, 8);
    ASSERT_EQ(fake.indexCounts.size(), 1u);
    EXPECT_EQ(fake.indexCounts[0], 6 * (rows - 3) * 2 * 3);
    renderer.drawGraph(one, {200, 0, 300, 40}, {0, 0, 100, 40}, {0, 0}, false, 255);
    EXPECT_EQ(fake.indexCounts.size(), 1u);
    // Columns whose colours lie on the way between their neighbours' are left out.
    const Ramp ramp;
    GraphStyle rising(ramp, Color(255, 255, 255), Color(0, 0, 0, 0), Color(0, 0, 200), 1.0f);
    renderer.drawGraph(rising, {0, 0, 100, 40}, {0, 0, 100, 40}, {0, 0}, false, 255);
    EXPECT_GT(renderer.getLastColumns(), 6);
    EXPECT_LT(renderer.getLastColumns(), 90); // of 100 and the two edges

    for (int width : {100, 6000, 12000}) {
        renderer.beginFrame({0, 0, width, 40});
        fake.indexed.clear();
        fake.indexCounts.clear();
        const Zigzag zigzag;
        GraphStyle two(zigzag, Color(255, 255, 255), Color(0, 0, 0, 0), Color(0, 0, 200), 1.0f);
        two.curveCount = 2;
        two.curves[1] = {&zigzag, Color(0, 0, 200), Color(255, 0, 0), Color(0, 200, 0), 2.0f};
        renderer.drawGraph(two, {0, 0, width, 40}, {0, 0, width, 40}, {0, 0}, false, 255);
        ASSERT_FALSE(fake.indexed.empty());
        const int stride = renderer.getLastStride();
        const int batch = AcceleratedRenderer::maxBatchColumns(stride);
        EXPECT_LE(batch * stride, 65536);
        // Every column's centre emitted, and the two edges.
        const int columns = width + 2;
        // Batches share their edge column; each stays inside its own vertices and 16 bits.
        const int batches = (columns - 2) / (batch - 1) + 1;
        ASSERT_EQ(fake.indexed.size(), static_cast<std::size_t>(batches)) << width;
        const float* start = fake.indexed.front().first;
        for (int i = 0; i < batches; ++i) {
            const auto [array, highest] = fake.indexed[static_cast<std::size_t>(i)];
            EXPECT_EQ((array - start) / 2, static_cast<std::ptrdiff_t>(i) * (batch - 1) * stride) << width;
            const int n = std::min(batch, columns - i * (batch - 1));
            EXPECT_EQ(highest, n * stride - 1) << width;
        }
        EXPECT_EQ(batches > 1, width > 6000) << width << " " << stride;
    }
}

} // namespace
