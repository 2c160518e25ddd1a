// How far each file of a run has come through its three stages (read,
// corrected, written), updated by the file's threads and read by the
// progress bar. No Windows header.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

class FileProgress {
public:
    // A page of `rows` rows starts (pages add up).
    void addRows(int64_t rows) { total_ += rows; }
    void read(int64_t rows) { read_ += rows; }
    void written(int64_t rows) { written_ += rows; }
    // Rows the effect has corrected on this file, pages before included.
    void corrected(int64_t rows) { corrected_.store(rows); }
    void finish() { finished_ = true; }

    // 0..1: the three stages weigh the same; a finished file is 1.
    double fraction() const;

private:
    std::atomic<int64_t> total_{0};
    std::atomic<int64_t> read_{0};
    std::atomic<int64_t> corrected_{0};
    std::atomic<int64_t> written_{0};
    std::atomic<bool> finished_{false};
};

// The whole run's share done, 0..1, each file weighing the same.
double RunFraction(const std::vector<FileProgress>& files);
