/*
 * Corrects one image file in bands of rows, with three stages at work together: one thread reads,
 * the calling thread applies the effect, another thread writes. A fixed set of band slots goes
 * round: the reader fills a free slot, queues carry its number to the effect and the writer, and
 * it returns to the free queue. Page starts and the end travel in the same queues, so they keep
 * their order among the bands. The first failure or stop closes every queue, which ends the other
 * stages, and the outcome is built once both threads are joined.
 */
#include "host/run/file_pipeline.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "host/driver/effect_driver.h"
#include "host/driver/stop_handling.h"
#include "host/imageio/byte_buffer.h"
#include "host/run/blocking_queue.h"
#include "host/run/failure_text.h"
#include "host/run/page_plan.h"

namespace {

// The buffers of one band. Whichever stage holds the slot's number has them to itself, and the
// queues hand that number on, so the buffers need no lock.
struct BandSlot {
    BandFrames frames;
    // One byte per pixel, or empty when the page has no alpha.
    std::vector<uint8_t> alpha;
    std::vector<uint8_t> converted;  // the rows the writer takes when the plan converts them
    // Looked at only when `converted` holds rows; if empty then, writeBand falls back on `alpha`.
    std::vector<uint8_t> convertedAlpha;
};

// What passes from stage to stage: a page's start, a band, the end.
struct StageItem {
    enum Kind { Page, Band, End } kind = End;
    std::shared_ptr<const PagePlan> plan;  // Page: the input header (reader), then the whole plan
    // An index into slots_, set for a Band only; it must go back to free_ when the band is done
    // with.
    int slot = -1;
    int firstRow = 0;
    int rows = 0;
    std::string note;  // End: what the reader noted of the file, for the line
};

class Pipeline {
public:
    // A stage queue holds at most one page start, kBandSlots bands and the end, because a new page
    // waits until all slots are back; hence the two extra places.
    Pipeline(const PipelineJob& job, const EffectModule& module, FileProgress* progress)
        : job_(job), driver_(module), progress_(progress), free_(kBandSlots), toEffect_(kBandSlots + 2),
          toWriter_(kBandSlots + 2)
    {
    }

    // To be called once per object: after a written file free_ is full again, and another call
    // would wait for ever at its first push.
    PipelineOutcome run()
    {
        for (int i = 0; i < kBandSlots; ++i)
            free_.push(i);
        std::thread reader([this] { guarded(&Pipeline::readStage); });
        std::thread writer([this] { guarded(&Pipeline::writeStage); });
        // Guarded like the threads' stages: an exception passing the joins below would destroy
        // running std::thread objects, which ends the process.
        guarded(&Pipeline::effectStage);
        // These return only if every stage that leaves early has closed the queues first, through
        // fail(), or has found them closed; otherwise another stage could wait for ever.
        reader.join();
        writer.join();
        driver_.end();
        // The target was set outside this object, so it is taken back before `progress_` can go
        // away.
        SetEffectProgressTarget(nullptr, 0);

        PipelineOutcome outcome;
        outcome.note = note_;
        // Read without the lock, as no other thread is left to write these fields.
        if (!failed_) {
            outcome.result = PipelineResult::Written;
        } else {
            outcome.result = stopped_ ? PipelineResult::Stopped : PipelineResult::Failed;
            outcome.error = stopped_ ? "stopped by the user" : error_;
        }
        return outcome;
    }

private:
    // The first failure wins; every queue closes so the other stages end.
    void fail(const std::string& error, bool stopped = false)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (failed_)
                return;
            failed_ = true;
            stopped_ = stopped;
            error_ = error;
        }
        // pop() gives nothing from a closed queue even if items remain, so bands still queued are
        // dropped.
        free_.close();
        toEffect_.close();
        toWriter_.close();
    }

    // An exception (a codec's allocation that failed, say) fails the file
    // like any other error; it must not leave a stage's thread.
    void guarded(void (Pipeline::*stage)())
    {
        try {
            (this->*stage)();
        } catch (...) {
            fail(FailureText(std::current_exception()));
        }
    }

    bool checkStop()
    {
        if (!StopRequested())
            return false;
        // The text stays empty because run() has its own words for a stop.
        fail(std::string(), true);
        return true;
    }

    // ---- Reading

    void readStage()
    {
        std::string error;
        std::unique_ptr<ImageReader> reader = job_.openReader(&error);
        if (!reader) {
            // An error that comes while a stop is requested is reported as the stop, not as a
            // broken file.
            fail(error, StopRequested());
            return;
        }
        for (;;) {
            // A new plan for each page, since the other stages may still share the one before.
            auto plan = std::make_shared<PagePlan>();
            plan->input = reader->header();
            if (!readPage(*reader, plan))
                return;
            // False with an empty error is the last page; with a text it is a failure, and the
            // closed queue then refuses the end item below.
            if (!reader->nextPage(&error)) {
                if (!error.empty())
                    fail(error);
                break;
            }
        }
        // The end is sent as an item because closing the queue would lose the bands still waiting
        // in it.
        StageItem end;
        end.kind = StageItem::End;
        end.note = reader->notes();
        toEffect_.push(end);
    }

    bool readPage(ImageReader& reader, const std::shared_ptr<PagePlan>& plan)
    {
        const ImageHeader& header = plan->input;
        const uint64_t rowBytes = SampleRowBytes(header);
        if (rowBytes == 0) {
            fail("the file holds no samples the host can correct");
            return false;
        }
        // As many rows as fit in bandBytes, but no more than the page has and at least one. With
        // 1,000,000 bytes and rows of 3,000 that is 333; a row larger than bandBytes gives 0,
        // raised to 1.
        const int bandRows = static_cast<int>(std::max<uint64_t>(
            1, std::min<uint64_t>(static_cast<uint64_t>(header.height), job_.bandBytes / rowBytes)));
        // Every band of the page before is written: the slots are free to
        // take this page's size.
        std::vector<int> slots;
        for (int i = 0; i < kBandSlots; ++i) {
            int slot;
            if (!free_.pop(&slot))
                return false;
            slots.push_back(slot);
        }
        // An indexed page's band holds one index byte per pixel, the layout of a grey frame.
        const uint32_t frameModel = header.palette.empty() ? header.colorModel : kModelGrey;
        for (int slot : slots) {
            BandSlot& band = slots_[slot];
            if (!band.frames.make(header.width, bandRows, frameModel) ||
                !ResizeBytes(&band.alpha, header.alpha ? static_cast<uint64_t>(header.width) * bandRows : 0)) {
                fail("not enough memory for bands of " + std::to_string(bandRows) + " rows of " +
                     std::to_string(header.width) + " pixels");
                return false;
            }
            // writeBand takes the converted rows whenever there are some, so leftovers of an
            // earlier page must not survive here.
            band.converted.clear();
            band.convertedAlpha.clear();
        }
        for (int slot : slots)
            free_.push(slot);

        // Sent ahead of the page's bands, because both later stages need its plan to handle them.
        StageItem page;
        page.kind = StageItem::Page;
        page.plan = plan;
        if (!toEffect_.push(page))
            return false;
        std::string error;
        for (int y = 0; y < header.height; y += bandRows) {
            if (checkStop())
                return false;
            int slot;
            if (!free_.pop(&slot))
                return false;
            // The last band may be shorter: 1000 rows in bands of 333 give 333, 333, 333 and 1.
            const int rows = std::min(bandRows, header.height - y);
            BandSlot& band = slots_[slot];
            if (!reader.readRows(rows, band.frames.sourceRows(), header.alpha ? band.alpha.data() : nullptr,
                                 &error)) {
                fail(error, StopRequested());
                return false;
            }
            progress_->read(rows);
            StageItem item;
            item.kind = StageItem::Band;
            item.slot = slot;
            item.firstRow = y;
            item.rows = rows;
            if (!toEffect_.push(item))
                return false;
        }
        return true;
    }

    // ---- The effect, on the calling thread

    void effectStage()
    {
        StageItem item;
        while (toEffect_.pop(&item)) {
            if (item.kind == StageItem::Page && !startPage(&item))
                return;
            if (item.kind == StageItem::Band && !correctBand(item))
                return;
            // The reader's notes come with the end, after its last page, and still reach the
            // outcome's note.
            if (item.kind == StageItem::End)
                addNote(item.note);
            // A page the output cannot hold is read and let go.
            if (item.kind != StageItem::End && plan_->output.skip) {
                // The writer never sees this band, so its slot is freed here; without that the
                // reader would run out of slots.
                if (item.kind == StageItem::Band && !free_.push(item.slot))
                    return;
                continue;
            }
            if (!toWriter_.push(item) || item.kind == StageItem::End)
                return;
        }
    }

    // Completes the reader's plan for the output, corrects the colours stored beside the samples
    // and starts the effect for the page's rows. plan_ changes only after all of this has
    // succeeded.
    bool startPage(StageItem* item)
    {
        // Closes the run of the page before; run() does the same after the last page.
        driver_.end();
        // A copy, as the reader goes on using the shared plan's header while it reads this page's
        // rows.
        auto plan = std::make_shared<PagePlan>(*item->plan);
        OutputOptions options;
        options.quality = job_.quality;
        // pages_ counts skipped pages as well, so the last argument is true from the file's second
        // page on.
        plan->output = PlanOutput(plan->input, job_.outputKind, options, pages_ > 0);
        if (plan->output.refused) {
            fail(plan->output.note);
            return false;
        }
        const ImageHeader& input = plan->input;
        // The colours beside the samples are no rows of the page: their
        // reports must not move the bar, whose target is still the last
        // page's rows.
        SetEffectProgressTarget(nullptr, 0);
        EffectOutcome outcome = correctColours(plan.get());
        // An indexed page starts no run, since only its palette is corrected and its rows never go
        // through the driver.
        if (outcome == EffectOutcome::Done && input.palette.empty())
            outcome = driver_.begin(input.colorModel, job_.parms);
        if (outcome != EffectOutcome::Done) {
            fail(EffectOutcomeText(outcome, input.colorModel), outcome == EffectOutcome::Stopped);
            return false;
        }
        // The corrected colours may change the output's form, and its note.
        addNote(plan->output.note);
        if (!input.metadata->notKept.empty())
            addNote("not kept: " + input.metadata->notKept);
        if (input.codecHoldsWholePage)
            addNote("the whole image is held while it is read");
        // The base is the sum of the rows of all earlier pages: with pages of 100, 50 and 80 rows
        // it is 0, 100, then 150. pageRows_ is still that of the page before when it is added.
        rowBase_ += pageRows_;
        pageRows_ = input.height;
        progress_->addRows(input.height);
        SetEffectProgressTarget(progress_, rowBase_);
        ++pages_;
        plan_ = plan;
        item->plan = plan;
        return true;
    }

    // The colours the plan lists beside the samples (an indexed page's
    // palette among them), corrected once, before the page's rows; an
    // indexed page's rows then pass through as they are.
    EffectOutcome correctColours(PagePlan* plan)
    {
        const ColoursToCorrect& colours = plan->output.colours;
        if (colours.samples.empty())
            return EffectOutcome::Done;
        const int bpp = BytesPerPixel(colours.colorModel);
        Image image;
        // The colours become an image one row high: 256 colours of 3 bytes make 768 samples and a
        // width of 256. Testing for 0 first keeps the division valid.
        if (bpp == 0 ||
            !AllocateImage(&image, static_cast<int>(colours.samples.size() / bpp), 1, colours.colorModel))
            return EffectOutcome::NoFrames;
        std::copy(colours.samples.begin(), colours.samples.begin() + image.samples.size(), image.samples.begin());
        const EffectOutcome outcome = driver_.apply(&image, job_.parms, nullptr);
        if (outcome == EffectOutcome::Done)
            TakeCorrectedColours(plan->input, image.samples, &plan->output);
        return outcome;
    }

    // Joins notes with "; " and leaves out one whose text already occurs, so a remark repeated on
    // every page appears once.
    void addNote(const std::string& note)
    {
        if (!note.empty() && note_.find(note) == std::string::npos)
            note_ += (note_.empty() ? "" : "; ") + note;
    }

    bool correctBand(const StageItem& item)
    {
        BandSlot& band = slots_[item.slot];
        const ImageHeader& input = plan_->input;
        // Nothing is corrected or converted for a skipped page; effectStage frees the slot.
        if (plan_->output.skip)
            return true;
        if (input.palette.empty()) {
            // The band's place in its page: the second band of 333 rows in a page of 1000 gives
            // 333, 666, 1000.
            FxProgressRange range = {item.firstRow, item.firstRow + item.rows, input.height};
            const EffectOutcome outcome = driver_.applyBand(band.frames, input.width, item.rows, &range);
            if (outcome != EffectOutcome::Done) {
                fail(EffectOutcomeText(outcome, input.colorModel), outcome == EffectOutcome::Stopped);
                return false;
            }
        } else {
            // No effect runs on an indexed band, so the progress is moved here, counted over all
            // pages: base 100, first row 40 and 20 rows give 160.
            progress_->corrected(rowBase_ + item.firstRow + item.rows);
        }
        std::string error;
        if (!ConvertBand(*plan_, CorrectedRows(band, input), band.frames.sourceRows(), band.alpha.data(), item.rows,
                         &band.converted, &band.convertedAlpha, &error)) {
            fail(error);
            return false;
        }
        return true;
    }

    // An indexed page's rows are the indices read; others the effect's.
    static const uint8_t* CorrectedRows(const BandSlot& band, const ImageHeader& input)
    {
        return input.palette.empty() ? band.frames.destinationRows() : band.frames.sourceRows();
    }

    // ---- Writing

    void writeStage()
    {
        std::string error;
        std::unique_ptr<ImageWriter> writer = OpenImageWriter(job_.output, job_.outputKind, &error);
        if (!writer) {
            fail(error);
            return;
        }
        // The writer's own hold on the page's plan, taken from the page item; plan_ belongs to the
        // effect stage and has no lock.
        std::shared_ptr<const PagePlan> plan;
        StageItem item;
        while (toWriter_.pop(&item)) {
            switch (item.kind) {
            case StageItem::Page:
                plan = item.plan;
                if (!writer->beginPage(plan->output.header, &error)) {
                    fail(error);
                    return;
                }
                break;
            case StageItem::Band:
                // Checked here too, so a stop still takes effect when the reader is already
                // through the file.
                if (checkStop() || !writeBand(*writer, *plan, item))
                    return;
                break;
            case StageItem::End:
                // Reached only by the end item, behind every band; a failed or stopped run leaves
                // the loop earlier and drops the writer unfinished.
                if (!writer->finish(&error))
                    fail(error);
                return;
            }
        }
    }

    bool writeBand(ImageWriter& writer, const PagePlan& plan, const StageItem& item)
    {
        BandSlot& band = slots_[item.slot];
        // An empty buffer means that ConvertBand left the rows as they were, so they are written
        // straight from the frames.
        const bool converted = !band.converted.empty();
        const uint8_t* samples = converted ? band.converted.data() : CorrectedRows(band, plan.input);
        // Converted alpha comes first, then the alpha as read if the output's header has alpha,
        // else none.
        const uint8_t* alpha = converted && !band.convertedAlpha.empty() ? band.convertedAlpha.data()
                               : plan.output.header.alpha                  ? band.alpha.data()
                                                                           : nullptr;
        std::string error;
        if (!writer.writeRows(item.rows, samples, alpha, &error)) {
            fail(error);
            return false;
        }
        progress_->written(item.rows);
        // Must come last: once the number is back in free_, the reader may overwrite the slot's
        // rows.
        return free_.push(item.slot);
    }

    const PipelineJob& job_;
    EffectDriver driver_;
    FileProgress* const progress_;
    BandSlot slots_[kBandSlots];
    BlockingQueue<int> free_;
    BlockingQueue<StageItem> toEffect_;
    BlockingQueue<StageItem> toWriter_;

    // The effect stage's own.
    std::shared_ptr<const PagePlan> plan_;
    // Pages started so far, skipped ones included.
    int pages_ = 0;
    int64_t rowBase_ = 0;
    int64_t pageRows_ = 0;
    // Written by the effect stage only, and read by run() on the same thread.
    std::string note_;

    // Guards the three fields below while the stages run, so error and stop flag come from the
    // same failure.
    std::mutex mutex_;
    std::atomic<bool> failed_{false};
    bool stopped_ = false;
    std::string error_;
};

} // namespace

// Blocks until both threads have ended, so the pipeline uses none of the arguments after it
// returns.
PipelineOutcome RunFilePipeline(const PipelineJob& job, const EffectModule& module, FileProgress* progress)
{
    Pipeline pipeline(job, module, progress);
    return pipeline.run();
}
