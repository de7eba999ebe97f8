/*
 * Sound files are read and written through libsndfile in bounded pieces. Reading picks one channel
 * when the file is opened, then each read pulls interleaved frames into a shared buffer and hands
 * on that channel alone. Writing goes through stdio callbacks into a FileReplacement, which is
 * committed only after libsndfile has closed cleanly. A writer therefore needs open, then any
 * number of writes, then finish; the two free functions run these sequences for a whole recording
 * held in memory.
 */
#include "tools/wav_file.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <system_error>

#include "io/files.h"

namespace {

// The temporary file of a replacement, written through libsndfile's virtual
// input and output.
std::FILE* file_of(void* user) { return static_cast<FileReplacement*>(user)->file(); }

// Measures by seeking to the end, then goes back to the old position, because libsndfile's next
// write must land where it left off.
sf_count_t file_length(void* user) {
    std::FILE* f = file_of(user);
    const off_t here = ftello(f);
    if (here < 0 || fseeko(f, 0, SEEK_END) != 0) return -1;
    const off_t end = ftello(f);
    fseeko(f, here, SEEK_SET);
    return end;
}
sf_count_t file_seek(sf_count_t offset, int whence, void* user) {
    std::FILE* f = file_of(user);
    // fseeko answers only 0 or failure, while libsndfile expects the new offset, hence the
    // separate ftello.
    if (fseeko(f, static_cast<off_t>(offset), whence) != 0) return -1;
    return ftello(f);
}
sf_count_t file_read(void* ptr, sf_count_t count, void* user) {
    // With an item size of 1, the result counts bytes, which is what libsndfile expects; a short
    // count signals the end or an error.
    return static_cast<sf_count_t>(
        std::fread(ptr, 1, static_cast<std::size_t>(count), file_of(user)));
}
sf_count_t file_write(const void* ptr, sf_count_t count, void* user) {
    return static_cast<sf_count_t>(
        std::fwrite(ptr, 1, static_cast<std::size_t>(count), file_of(user)));
}
sf_count_t file_tell(void* user) { return ftello(file_of(user)); }

// Each read takes at most this many samples, whatever the number of channels
// and the length the header claims.
constexpr sf_count_t chunk_samples = 1 << 16;

// libsndfile's own words, after ours.
std::string library_says(SNDFILE* f) {
    // With a null handle, sf_strerror describes the last failed open, which is why the callers
    // that got no handle pass nullptr.
    return std::string(" (libsndfile: ") + sf_strerror(f) + ")";
}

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

// The result of sf_close is dropped here, so WavWriter::finish closes the file itself to learn of
// a failure.
void SndFileCloser::operator()(SNDFILE* f) const { sf_close(f); }

WavReader::WavReader() = default;
WavReader::~WavReader() = default;

bool WavReader::open(const std::filesystem::path& path, std::string& error) {
    path_ = path;
    const std::string where = "cannot read " + path.string() + ": ";
    std::error_code ec;
    // With the error code passed in, a path that cannot be examined counts as not a file instead
    // of throwing.
    if (!std::filesystem::is_regular_file(path, ec)) {
        error = where + "not a file";
        return false;
    }
    SF_INFO info{};
    file_.reset(sf_open(path.string().c_str(), SFM_READ, &info));
    if (!file_) {
        error = where + "no sound file it knows, or a damaged one" + library_says(nullptr);
        return false;
    }
    // The negative test comes before the cast, which would otherwise turn a negative count into a
    // huge one.
    if (info.channels < 1 || info.samplerate < 1 || info.frames < 0 ||
        static_cast<std::size_t>(info.frames) > wav_max_frames) {
        error = where + "no recording of a length it can take";
        return false;
    }
    channels_ = static_cast<std::size_t>(info.channels);
    sample_rate_ = info.samplerate;
    frames_ = static_cast<std::size_t>(info.frames);
    // Frames per read: a long stereo file gets 65536 / 2 = 32768, a mono file of 100 frames gets
    // 100. The lower bound of 1 keeps the buffer from being empty when the file has no frames.
    const sf_count_t chunk = std::clamp<sf_count_t>(
        std::min(chunk_samples / info.channels, info.frames), 1, chunk_samples);
    buffer_.resize(static_cast<std::size_t>(chunk) * channels_);
    channel_ = 0;
    // The first pass sums the squares of each channel. All channels have the same number of
    // frames, so comparing sums ranks them as their means would. A mono file skips the pass.
    if (channels_ > 1) {
        std::vector<double> power(channels_, 0.0);
        for (;;) {
            const sf_count_t got = sf_readf_float(file_.get(), buffer_.data(), chunk);
            if (got <= 0) break;
            for (std::size_t i = 0; i < static_cast<std::size_t>(got); ++i)
                for (std::size_t c = 0; c < channels_; ++c) {
                    const double v = buffer_[i * channels_ + c];
                    power[c] += v * v;
                }
        }
        // max_element returns the first maximum, so a tie or complete silence selects the lowest
        // channel.
        channel_ =
            static_cast<std::size_t>(std::max_element(power.begin(), power.end()) - power.begin());
        // The first pass left the position at the end; without this rewind, read would find
        // nothing.
        if (sf_seek(file_.get(), 0, SEEK_SET) != 0) {
            error = where + "it cannot be read again from its start" + library_says(file_.get());
            return false;
        }
    }
    return true;
}

// An empty piece with a true result means the end, or that no file is open.
bool WavReader::read(std::vector<float>& piece, std::string& error) {
    piece.clear();
    if (!file_) return true;
    const auto frames = static_cast<sf_count_t>(buffer_.size() / channels_);
    const sf_count_t got = sf_readf_float(file_.get(), buffer_.data(), frames);
    // A negative count is raised to 0 before the cast, so the loop does not run on it.
    for (std::size_t i = 0; i < static_cast<std::size_t>(std::max<sf_count_t>(got, 0)); ++i)
        piece.push_back(buffer_[i * channels_ + channel_]);
    // The error is looked at only when no frames came, so samples obtained before a damaged spot
    // are delivered first.
    if (got <= 0 && sf_error(file_.get()) != SF_ERR_NO_ERROR) {
        error = "cannot read " + path_.string() + ": the recording is damaged" +
                library_says(file_.get());
        return false;
    }
    return true;
}

// The sample rate is set only on success, and samples is left alone if the open fails; a later
// read failure leaves in it what was read so far.
bool read_wav_channel(const std::filesystem::path& path, std::vector<float>& samples,
                      int& sample_rate, std::string& error) {
    WavReader reader;
    if (!reader.open(path, error)) return false;
    samples.clear();
    std::vector<float> piece;
    for (;;) {
        if (!reader.read(piece, error)) return false;
        if (piece.empty()) break;
        samples.insert(samples.end(), piece.begin(), piece.end());
    }
    sample_rate = reader.sample_rate();
    return true;
}

// Defined here, where FileReplacement is complete, since the header only declares it and the
// unique_ptr must be able to delete it.
WavWriter::WavWriter() = default;

WavWriter::~WavWriter() {
    file_.reset(); // before the temporary file it writes into goes
}

bool WavWriter::open(const std::filesystem::path& path, int channels, int sample_rate,
                     WavFormat format, std::string& error) {
    // Checked before the replacement is created; it also ensures that write never divides by zero.
    if (channels < 1 || sample_rate < 1) {
        error = "bad sound format";
        return false;
    }
    path_ = path;
    channels_ = channels;
    out_ = std::make_unique<FileReplacement>(path);
    if (!out_->ok()) {
        error = "cannot write " + path.string();
        return false;
    }
    SF_INFO info{};
    info.samplerate = sample_rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | subformat(format);
    SF_VIRTUAL_IO io{file_length, file_seek, file_read, file_write, file_tell};
    // libsndfile keeps this raw pointer and passes it to every callback, so out_ must outlive
    // file_.
    file_.reset(sf_open_virtual(&io, SFM_WRITE, &info, out_.get()));
    if (!file_) {
        error = "cannot make the sound file " + path.string() + library_says(nullptr);
        return false;
    }
    // Without clipping, samples beyond full scale could wrap round when converted to integers.
    sf_command(file_.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // Float files would get a peak chunk stamped with the time of writing:
    // without it, the same recording always gives the same file.
    sf_command(file_.get(), SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    return true;
}

bool WavWriter::write(std::span<const float> samples, std::string& error) {
    if (!file_) return false;
    // Counts whole frames only: 5 samples on 2 channels make 2 frames.
    const auto frames =
        static_cast<sf_count_t>(samples.size() / static_cast<std::size_t>(channels_));
    if (sf_writef_float(file_.get(), samples.data(), frames) != frames) {
        error = "cannot write " + path_.string() + library_says(file_.get());
        return false;
    }
    return true;
}

bool WavWriter::finish(std::string& error) {
    if (!file_) return false;
    // Closing writes the header's final sizes.
    const int closed = sf_close(file_.release());
    // The order matters: the commit must follow the close, which still writes into the temporary
    // file, and a failed close skips the commit so that the target is not replaced.
    if (closed != 0 || !out_->commit()) {
        error = "cannot write " + path_.string();
        return false;
    }
    return true;
}

bool write_wav(const std::filesystem::path& path, std::span<const float> samples, int channels,
               int sample_rate, WavFormat format, std::string& error) {
    // The chain stops at the first failure, and the writer's destructor then closes what is open
    // without committing.
    WavWriter writer;
    return writer.open(path, channels, sample_rate, format, error) &&
           writer.write(samples, error) && writer.finish(error);
}
