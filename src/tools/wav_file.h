// WAV files through libsndfile: PCM of 8, 16 or 24 bits or 32-bit float,
// any number of channels, read as samples from -1 to 1.
#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

enum class WavFormat { pcm8, pcm16, pcm24, float32 };

// Longest recording read, in frames: about 100 minutes at 44 100 Hz (a
// whole cassette side of the longest kind), kept as one channel of floats.
inline constexpr std::size_t wav_max_frames = std::size_t{1} << 28;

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
