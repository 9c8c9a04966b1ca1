// UTF-8 <-> UTF-16 conversion. Text is UTF-8 inside the system and UTF-16 at the Windows and
// VST 3 boundaries.
#pragma once

#include <string>
#include <string_view>

// One UTF-16 code unit. On Windows it is wchar_t, so a Utf16String goes straight to the W functions.
#if defined(_WIN32)
using Utf16Char = wchar_t;
#else
using Utf16Char = char16_t;
#endif
using Utf16String = std::basic_string<Utf16Char>;
using Utf16StringView = std::basic_string_view<Utf16Char>;

// Both convert up to the first zero character. Malformed input (bad UTF-8 sequences, overlong
// forms, encoded surrogates, unpaired UTF-16 surrogates) becomes U+FFFD, as Windows does for
// CP_UTF8 without flags. An empty input gives an empty result.
Utf16String utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(Utf16StringView text);
