#pragma once
// The MP3 files the benchmarks play: 44.1 kHz stereo sweeps at a constant bit
// rate, made with sox and lame in a temporary folder removed at exit.

#include <string>

// The file of that length and bit rate, made at the first call; "" when sox
// or lame is missing or fails.
const std::string& BenchMp3(int seconds, int kbps);
