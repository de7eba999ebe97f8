#include "tools/wav_file.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <system_error>

#include "io/files.h"

namespace {

struct SndCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
using SndFile = std::unique_ptr<SNDFILE, SndCloser>;

// A file in memory, written through libsndfile's virtual input and output.
struct MemoryFile {
    std::vector<uint8_t> bytes;
    sf_count_t pos = 0;
};

sf_count_t mem_length(void* user) {
    return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size());
}
sf_count_t mem_seek(sf_count_t offset, int whence, void* user) {
    auto* m = static_cast<MemoryFile*>(user);
    const sf_count_t base = whence == SEEK_CUR   ? m->pos
                            : whence == SEEK_END ? static_cast<sf_count_t>(m->bytes.size())
                                                 : 0;
    m->pos = std::max<sf_count_t>(0, base + offset);
    return m->pos;
}
sf_count_t mem_read(void* ptr, sf_count_t count, void* user) {
    auto* m = static_cast<MemoryFile*>(user);
    const auto size = static_cast<sf_count_t>(m->bytes.size());
    const sf_count_t n = std::max<sf_count_t>(0, std::min(count, size - m->pos));
    if (n > 0) std::memcpy(ptr, m->bytes.data() + m->pos, static_cast<std::size_t>(n));
    m->pos += n;
    return n;
}
sf_count_t mem_write(const void* ptr, sf_count_t count, void* user) {
    auto* m = static_cast<MemoryFile*>(user);
    const auto end = static_cast<std::size_t>(m->pos + count);
    if (end > m->bytes.size()) m->bytes.resize(end);
    std::memcpy(m->bytes.data() + m->pos, ptr, static_cast<std::size_t>(count));
    m->pos += count;
    return count;
}
sf_count_t mem_tell(void* user) { return static_cast<MemoryFile*>(user)->pos; }

int subformat(WavFormat f) {
    switch (f) {
    case WavFormat::pcm8: return SF_FORMAT_PCM_U8;
    case WavFormat::pcm16: return SF_FORMAT_PCM_16;
    case WavFormat::pcm24: return SF_FORMAT_PCM_24;
    case WavFormat::float32: return SF_FORMAT_FLOAT;
    }
    return SF_FORMAT_PCM_16;
}

} // namespace

bool read_wav_channel(const std::filesystem::path& path, std::vector<float>& samples,
                      int& sample_rate, std::string& error) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        error = "cannot read " + path.string() + ": not a file";
        return false;
    }
    SF_INFO info{};
    SndFile f(sf_open(path.string().c_str(), SFM_READ, &info));
    if (!f) {
        error = "cannot read " + path.string() + ": " + sf_strerror(nullptr);
        return false;
    }
    if (info.channels < 1 || info.samplerate < 1 || info.frames < 0 ||
        static_cast<std::size_t>(info.frames) > wav_max_frames) {
        error = "cannot read " + path.string() + ": no recording of a length it can take";
        return false;
    }
    // Two passes over the file: the power of each channel, then the louder one.
    // Each read takes at most 65 536 samples, whatever the number of channels
    // and the length the header claims.
    const auto channels = static_cast<std::size_t>(info.channels);
    constexpr sf_count_t chunk_samples = 1 << 16;
    const sf_count_t chunk = std::clamp<sf_count_t>(
        std::min(chunk_samples / info.channels, info.frames), 1, chunk_samples);
    std::vector<float> buffer(static_cast<std::size_t>(chunk) * channels);
    std::size_t best = 0;
    if (channels > 1) {
        std::vector<double> power(channels, 0.0);
        for (;;) {
            const sf_count_t got = sf_readf_float(f.get(), buffer.data(), chunk);
            if (got <= 0) break;
            for (std::size_t i = 0; i < static_cast<std::size_t>(got); ++i)
                for (std::size_t c = 0; c < channels; ++c) {
                    const double v = buffer[i * channels + c];
                    power[c] += v * v;
                }
        }
        best =
            static_cast<std::size_t>(std::max_element(power.begin(), power.end()) - power.begin());
        if (sf_seek(f.get(), 0, SEEK_SET) != 0) {
            error = "cannot read " + path.string() + ": " + sf_strerror(f.get());
            return false;
        }
    }
    samples.clear();
    samples.reserve(static_cast<std::size_t>(info.frames));
    for (;;) {
        const sf_count_t got = sf_readf_float(f.get(), buffer.data(), chunk);
        if (got <= 0) break;
        for (std::size_t i = 0; i < static_cast<std::size_t>(got); ++i)
            samples.push_back(buffer[i * channels + best]);
    }
    if (sf_error(f.get()) != SF_ERR_NO_ERROR) {
        error = "cannot read " + path.string() + ": " + sf_strerror(f.get());
        return false;
    }
    sample_rate = info.samplerate;
    return true;
}

bool write_wav(const std::filesystem::path& path, std::span<const float> samples, int channels,
               int sample_rate, WavFormat format, std::string& error) {
    if (channels < 1 || sample_rate < 1) {
        error = "bad sound format";
        return false;
    }
    SF_INFO info{};
    info.samplerate = sample_rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | subformat(format);
    MemoryFile mem;
    SF_VIRTUAL_IO io{mem_length, mem_seek, mem_read, mem_write, mem_tell};
    {
        SndFile f(sf_open_virtual(&io, SFM_WRITE, &info, &mem));
        if (!f) {
            error = std::string("cannot make the sound file: ") + sf_strerror(nullptr);
            return false;
        }
        sf_command(f.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
        // Float files would get a peak chunk stamped with the time of
        // writing: without it, the same recording always gives the same file.
        sf_command(f.get(), SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
        const auto frames =
            static_cast<sf_count_t>(samples.size() / static_cast<std::size_t>(channels));
        if (sf_writef_float(f.get(), samples.data(), frames) != frames) {
            error = std::string("cannot make the sound file: ") + sf_strerror(f.get());
            return false;
        }
    }
    if (!replace_file(path, {std::span<const uint8_t>(mem.bytes)})) {
        error = "cannot write " + path.string();
        return false;
    }
    return true;
}
