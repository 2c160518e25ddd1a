/*
 * Turns the row counts of each file into a share between 0 and 1, and averages those shares over
 * the run.
 */
#include "host/driver/file_progress.h"

double FileProgress::fraction() const
{
    if (finished_)
        return 1.0;
    const int64_t total = total_;
    if (total < 1)
        return 0.0;
    const double done = static_cast<double>(read_) + static_cast<double>(corrected_) + static_cast<double>(written_);
    // With 100 rows in total, 100 read, 50 corrected and none written, this is 150 / 300 = 0.5.
    const double share = done / (3.0 * static_cast<double>(total));
    return share < 0 ? 0 : share > 1 ? 1 : share;
}

double RunFraction(const std::vector<FileProgress>& files)
{
    if (files.empty())
        return 1.0;
    double sum = 0;
    for (const FileProgress& file : files)
        sum += file.fraction();
    return sum / static_cast<double>(files.size());
}
