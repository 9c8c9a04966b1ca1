// The OpenGL 1.3 entry points the renderer uses, as a table: the Windows layer fills it from
// opengl32, tests may fill it with fakes. The constants are the standard OpenGL values.
#pragma once
#include <cstddef>

#if defined(_WIN32)
// On 32-bit Windows the callee pops the arguments, so a pointer declared without this convention
// would unbalance the stack at each call. A fake put into the table must carry the same macro.
#define ORVELLA_GLAPI __stdcall
#else
#define ORVELLA_GLAPI
#endif

namespace gui::gl {

using GLenum = unsigned int;
using GLuint = unsigned int;
using GLint = int;
using GLsizei = int;
using GLfloat = float;
using GLdouble = double;
using GLbitfield = unsigned int;
using GLubyte = unsigned char;

constexpr GLenum VENDOR = 0x1F00, VERSION = 0x1F02, EXTENSIONS = 0x1F03;
constexpr GLenum MODELVIEW = 0x1700, PROJECTION = 0x1701;
constexpr GLenum SMOOTH = 0x1D01, DEPTH_TEST = 0x0B71, BLEND = 0x0BE2, SCISSOR_TEST = 0x0C11;
// Texture units are numbered consecutively, so unit n is TEXTURE0 + n.
constexpr GLenum TEXTURE_2D = 0x0DE1, TEXTURE0 = 0x84C0, TEXTURE1 = 0x84C1;
constexpr GLenum TEXTURE_ENV = 0x2300, TEXTURE_ENV_MODE = 0x2200, COMBINE = 0x8570;
constexpr GLenum COMBINE_RGB = 0x8571, COMBINE_ALPHA = 0x8572, MODULATE = 0x2100;
constexpr GLenum SOURCE0_RGB = 0x8580, SOURCE1_RGB = 0x8581, SOURCE0_ALPHA = 0x8588, SOURCE1_ALPHA = 0x8589;
constexpr GLenum OPERAND0_RGB = 0x8590, OPERAND1_RGB = 0x8591, OPERAND0_ALPHA = 0x8598, OPERAND1_ALPHA = 0x8599;
constexpr GLenum PREVIOUS = 0x8578, TEXTURE = 0x1702;
// For premultiplied pixels the factors are ONE and ONE_MINUS_SRC_ALPHA: half-transparent white is
// stored as 0.5 in every channel, and over white gives 0.5 + 1.0 * (1 - 0.5) = 1.0.
constexpr GLenum SRC_COLOR = 0x0300, SRC_ALPHA = 0x0302, ONE_MINUS_SRC_ALPHA = 0x0303, ONE = 1;
constexpr GLenum VERTEX_ARRAY = 0x8074, COLOR_ARRAY = 0x8076, TEXTURE_COORD_ARRAY = 0x8078;
constexpr GLenum FLOAT = 0x1406, UNSIGNED_BYTE = 0x1401, UNSIGNED_SHORT = 0x1403;
constexpr GLenum TRIANGLES = 0x0004, TRIANGLE_STRIP = 0x0005;
constexpr GLbitfield COLOR_BUFFER_BIT = 0x4000;
constexpr GLenum TEXTURE_WRAP_S = 0x2802, TEXTURE_WRAP_T = 0x2803, CLAMP_TO_EDGE = 0x812F;
// OpenGL's default minifying filter expects mipmaps; a texture with a single level is incomplete,
// and not applied, until its filter is set to one such as NEAREST.
constexpr GLenum TEXTURE_MIN_FILTER = 0x2801, TEXTURE_MAG_FILTER = 0x2800, NEAREST = 0x2600;
// BGRA with UNSIGNED_BYTE reads memory in the order blue, green, red, alpha. UNPACK_ROW_LENGTH
// counts pixels, not bytes, and lets a small rectangle be uploaded out of a wider bitmap; 0 means
// the rows are as wide as the upload.
constexpr GLenum RGBA = 0x1908, BGRA = 0x80E1, UNPACK_ROW_LENGTH = 0x0CF2;

struct Functions {
    const GLubyte*(ORVELLA_GLAPI* GetString)(GLenum) = nullptr;
    void(ORVELLA_GLAPI* MatrixMode)(GLenum) = nullptr;
    void(ORVELLA_GLAPI* LoadIdentity)() = nullptr;
    void(ORVELLA_GLAPI* ShadeModel)(GLenum) = nullptr;
    void(ORVELLA_GLAPI* Disable)(GLenum) = nullptr;
    void(ORVELLA_GLAPI* Enable)(GLenum) = nullptr;
    void(ORVELLA_GLAPI* TexEnvi)(GLenum, GLenum, GLint) = nullptr;
    void(ORVELLA_GLAPI* BlendFunc)(GLenum, GLenum) = nullptr;
    void(ORVELLA_GLAPI* EnableClientState)(GLenum) = nullptr;
    void(ORVELLA_GLAPI* DisableClientState)(GLenum) = nullptr;
    // The three pointer calls only record the address of client memory, which is read at the draw
    // call. The array must therefore neither move nor be freed in between, as a growing vector
    // would.
    void(ORVELLA_GLAPI* VertexPointer)(GLint, GLenum, GLsizei, const void*) = nullptr;
    void(ORVELLA_GLAPI* ColorPointer)(GLint, GLenum, GLsizei, const void*) = nullptr;
    void(ORVELLA_GLAPI* TexCoordPointer)(GLint, GLenum, GLsizei, const void*) = nullptr;
    void(ORVELLA_GLAPI* Viewport)(GLint, GLint, GLsizei, GLsizei) = nullptr;
    void(ORVELLA_GLAPI* Ortho)(GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble) = nullptr;
    void(ORVELLA_GLAPI* Clear)(GLbitfield) = nullptr;
    // The box is given in window pixels from the lower left corner, so a rectangle measured from
    // the top must be flipped by the viewport's height.
    void(ORVELLA_GLAPI* Scissor)(GLint, GLint, GLsizei, GLsizei) = nullptr;
    void(ORVELLA_GLAPI* Color4f)(GLfloat, GLfloat, GLfloat, GLfloat) = nullptr;
    void(ORVELLA_GLAPI* DrawArrays)(GLenum, GLint, GLsizei) = nullptr;
    void(ORVELLA_GLAPI* DrawElements)(GLenum, GLsizei, GLenum, const void*) = nullptr;
    void(ORVELLA_GLAPI* GenTextures)(GLsizei, GLuint*) = nullptr;
    void(ORVELLA_GLAPI* BindTexture)(GLenum, GLuint) = nullptr;
    void(ORVELLA_GLAPI* TexParameteri)(GLenum, GLenum, GLint) = nullptr;
    void(ORVELLA_GLAPI* TexImage2D)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum,
                                    const void*) = nullptr;
    void(ORVELLA_GLAPI* TexSubImage2D)(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum,
                                       const void*) = nullptr;
    void(ORVELLA_GLAPI* PixelStorei)(GLenum, GLint) = nullptr;
    void(ORVELLA_GLAPI* DeleteTextures)(GLsizei, const GLuint*) = nullptr;
    // Entry points beyond OpenGL 1.1 (wglGetProcAddress on Windows); null when missing.
    void* (*getProcAddress)(const char* name) = nullptr;
};

// Filled by the run-time lookup of the renderer.
struct Extensions {
    // ActiveTexture picks the unit for bindings and combiner state, ClientActiveTexture the unit
    // for TexCoordPointer and its array switch. The two selections are independent, so setting up
    // a unit with an array takes both.
    void(ORVELLA_GLAPI* ActiveTexture)(GLenum) = nullptr;
    void(ORVELLA_GLAPI* ClientActiveTexture)(GLenum) = nullptr;
    void(ORVELLA_GLAPI* MultiTexCoord2f)(GLenum, GLfloat, GLfloat) = nullptr;
};

} // namespace gui::gl
