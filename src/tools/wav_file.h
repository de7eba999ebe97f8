// WAV files through libsndfile: PCM of 8, 16 or 24 bits or 32-bit float,
// any number of channels, read as samples from -1 to 1.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

enum class WavFormat { pcm8, pcm16, pcm24, float32 };

// Longest recording read, in frames: about 100 minutes at 44 100 Hz (a
// whole cassette side of the longest kind), kept as one channel of floats.
inline constexpr std::size_t wav_max_frames = std::size_t{1} << 28;

struct SndFileCloser {
    void operator()(struct sf_private_tag* f) const;
};
class FileReplacement;

// A sound file read a piece at a time: one channel, the louder one when it
// has several (the one with the larger mean square, found by a first pass
// over the file). Memory stays bounded whatever the header claims.
class WavReader {
  public:
    WavReader();
    ~WavReader();
    // False, with `error` set, when the file cannot be read or is no sound
    // file libsndfile knows.
    bool open(const std::filesystem::path& path, std::string& error);
    int sample_rate() const { return sample_rate_; }
    // The length the header gives, in frames.
    std::size_t frames() const { return frames_; }
    // The next samples of the channel into `piece` (at most 65 536 frames);
    // empty at the end. False, with `error` set, when the file cannot be read.
    bool read(std::vector<float>& piece, std::string& error);

  private:
    std::filesystem::path path_;
    std::unique_ptr<struct sf_private_tag, SndFileCloser> file_;
    std::size_t channels_ = 0;
    std::size_t channel_ = 0;
    int sample_rate_ = 0;
    std::size_t frames_ = 0;
    std::vector<float> buffer_;
};

// A WAV file written a piece at a time beside `path`, which it replaces only
// when finished: nothing is left of it otherwise.
class WavWriter {
  public:
    WavWriter();
    ~WavWriter();
    bool open(const std::filesystem::path& path, int channels, int sample_rate, WavFormat format,
              std::string& error);
    // Interleaved samples, channels of them per frame; beyond -1..1 clipped.
    bool write(std::span<const float> samples, std::string& error);
    bool finish(std::string& error);

  private:
    std::filesystem::path path_;
    std::unique_ptr<FileReplacement> out_;
    std::unique_ptr<struct sf_private_tag, SndFileCloser> file_;
    int channels_ = 1;
};

// Reads a sound file; the louder channel when it has several (the one with
// the larger mean square). False, with `error` set, when the file cannot be
// read or is no sound file libsndfile knows.
bool read_wav_channel(const std::filesystem::path& path, std::vector<float>& samples,
                      int& sample_rate, std::string& error);

// Writes interleaved samples (channels of them per frame) as a WAV file,
// replacing `path` only once the whole file is made. Samples beyond -1..1
// are clipped.
bool write_wav(const std::filesystem::path& path, std::span<const float> samples, int channels,
               int sample_rate, WavFormat format, std::string& error);
