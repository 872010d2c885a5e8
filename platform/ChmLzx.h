// ChmLzx: the LZX compression of a compiled help file's compressed section,
// and its decompression. The stream layout is described at the top of
// ChmLzx.cpp.
//
// The section is cut into frames of kLzxFrameSize bytes; the decoder starts
// afresh (its repeated offsets and code lengths cleared, no match reaching
// back past that point) every kLzxResetFrames frames, so that a reader can
// begin at any such point; the compressed offset of every frame is given
// for the section's reset table. The window is kLzxWindowSize bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

inline constexpr uint32_t kLzxFrameSize = 0x8000;
inline constexpr uint32_t kLzxResetFrames = 2;
inline constexpr uint32_t kLzxWindowSize = 0x10000;

// Data as an LZX stream: each frame one verbatim block, or a stored block
// where that is smaller (data that does not compress). FrameOffsets gets the
// offset of each frame in the result.
std::vector<uint8_t> LzxCompress(const uint8_t* Data, size_t Size, std::vector<uint64_t>& FrameOffsets);

// Decodes Length bytes of an LZX stream of verbatim and stored blocks with
// a window of WindowSize bytes (32 KB to 2 MB, a power of two) whose decoder
// resets every ResetFrames frames, appending them to Out; the frame that
// holds the last of them may go on past them (filling bytes), and is
// decoded whole. False, with Error
// saying what is wrong, for a stream that is damaged, ends early or uses
// what this reader does not read (aligned offset blocks, call translation);
// every code, length and offset is checked before use.
bool LzxDecompress(const uint8_t* Data, size_t Size, uint64_t Length, uint32_t WindowSize, uint32_t ResetFrames,
                   std::vector<uint8_t>& Out, std::string& Error);

}  // namespace plat
