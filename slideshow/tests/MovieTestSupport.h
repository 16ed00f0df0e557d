// What the movie and sound tests share: movies made by ffmpeg, their first
// frames as ffmpeg decodes them, and RIFF files built byte by byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/testsupport/CodecTestSupport.h"
#include "platform/testsupport/TempFolder.h"

namespace vl::test {

using MovieBytes = std::vector<uint8_t>;

// One frame of ffmpeg's test picture as a one-frame AVI: `codec` rawvideo
// with `pixelFormat` (bgr24, rgb555le, pal8) or mjpeg (yuvj444p).
inline bool MakeTestMovie(const std::string& path, int width, int height, const std::string& codec,
                          const std::string& pixelFormat)
{
    return RunCommand("ffmpeg -loglevel error -y -f lavfi -i testsrc=size=" + std::to_string(width) + "x" +
                      std::to_string(height) + ":rate=1 -frames:v 1 -c:v " + codec + " -pix_fmt " + pixelFormat +
                      " " + Quote(path));
}

// ffmpeg's decoding of the first frame, top row first, in `pixelFormat`
// (rgb24: 3 bytes a pixel; rgb555le: 2).
inline MovieBytes DecodeFirstFrame(const std::string& path, const std::string& pixelFormat)
{
    std::string output;
    if (!RunCommand("ffmpeg -loglevel error -i " + Quote(path) + " -frames:v 1 -f rawvideo -pix_fmt " + pixelFormat +
                        " -",
                    &output))
        return {};
    return MovieBytes(output.begin(), output.end());
}

inline void Put32(MovieBytes* out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void Put16(MovieBytes* out, uint16_t v)
{
    out->push_back(static_cast<uint8_t>(v));
    out->push_back(static_cast<uint8_t>(v >> 8));
}
inline void PutId(MovieBytes* out, const char* id)
{
    for (int i = 0; i < 4; ++i)
        out->push_back(static_cast<uint8_t>(id[i]));
}

// A chunk: id, size, data, a pad byte for odd sizes.
inline MovieBytes Chunk(const char* id, const MovieBytes& data)
{
    MovieBytes out;
    PutId(&out, id);
    Put32(&out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() & 1)
        out.push_back(0);
    return out;
}
// A list: "LIST", size, form type, the chunks.
inline MovieBytes List(const char* type, const std::vector<MovieBytes>& chunks)
{
    MovieBytes data;
    PutId(&data, type);
    for (const MovieBytes& chunk : chunks)
        data.insert(data.end(), chunk.begin(), chunk.end());
    return Chunk("LIST", data);
}

// A BITMAPINFOHEADER (40 bytes) and `colors` palette entries.
inline MovieBytes BitmapHeader(int32_t width, int32_t height, uint16_t bits, uint32_t colorsUsed, size_t colors,
                               uint32_t compression = 0)
{
    MovieBytes out;
    Put32(&out, 40);                       // biSize
    Put32(&out, static_cast<uint32_t>(width));
    Put32(&out, static_cast<uint32_t>(height));
    Put16(&out, 1);                        // biPlanes
    Put16(&out, bits);                     // biBitCount
    Put32(&out, compression);              // biCompression
    Put32(&out, 0);                        // biSizeImage
    Put32(&out, 0);                        // biXPelsPerMeter
    Put32(&out, 0);                        // biYPelsPerMeter
    Put32(&out, colorsUsed);               // biClrUsed
    Put32(&out, 0);                        // biClrImportant
    for (size_t i = 0; i < colors; ++i) {  // blue, green, red, 0: a grey ramp
        const uint8_t v = static_cast<uint8_t>(i);
        out.insert(out.end(), {v, v, v, 0});
    }
    return out;
}

// A stream header of the type; the rest of its 56 bytes are zero.
inline MovieBytes StreamHeader(const char* type)
{
    MovieBytes out;
    PutId(&out, type);
    out.resize(56, 0);
    return out;
}

// A whole AVI: one video stream with `format`, a movie list holding
// `frame` as chunk "00db".
inline MovieBytes BuildAvi(const MovieBytes& format, const MovieBytes& frame)
{
    MovieBytes avih(56, 0);
    const MovieBytes headers =
        List("hdrl", {Chunk("avih", avih), List("strl", {Chunk("strh", StreamHeader("vids")), Chunk("strf", format)})});
    const MovieBytes movie = List("movi", {Chunk("00db", frame)});
    MovieBytes body;
    PutId(&body, "AVI ");
    body.insert(body.end(), headers.begin(), headers.end());
    body.insert(body.end(), movie.begin(), movie.end());
    return Chunk("RIFF", body);
}

} // namespace vl::test
