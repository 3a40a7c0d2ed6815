/*
 * Carries a page's writes to the office's runtime and their ends back to the main thread. Two
 * anchors decide who still hears of an end: results and `settled` go through the holder's own,
 * failures through the office's, so a toast can outlive the page. An operation the runtime will
 * not start takes the refusal path instead.
 */
#include "ui/model/PageModel.h"

#include "agent/office/OfficeService.h"
#include "core/text/ErrorText.h"

#include <atomic>
#include <cstdio>

namespace didid {

std::string failureText(std::exception_ptr failure) { return describeException(failure, "Unknown error"); }

namespace {
std::atomic<int> callsInFlight{0};
} // namespace

// The last copy may go on a runtime thread (a result nobody waits for).
OfficeCallInFlight::OfficeCallInFlight() { callsInFlight.fetch_add(1); }
OfficeCallInFlight::~OfficeCallInFlight() { callsInFlight.fetch_sub(1); }
int OfficeCallInFlight::count() { return callsInFlight.load(); }

// `anchor_` must stay declared before `writer_`, which is initialised from it.
PageModel::PageModel(OfficeRef office, QObject* parent)
    : QObject(parent), office_(office), anchor_(MainAnchor::make(this)), writer_(office, anchor_) {}

void PageModel::bindOffice(OfficeRef office) {
    office_ = office;
    // The new writer shares the page's anchor, so results of earlier calls still arrive.
    writer_ = OfficeWriter(office, anchor_);
}

PageModel::~PageModel() {
    // Cleared first, so nothing more is delivered to the page while its observations are
    // cancelled.
    anchor_->clear();
    for (auto& o : observations_)
        o.cancel();
}

OfficeWriter::OfficeWriter(OfficeRef office, std::shared_ptr<MainAnchor> anchor,
                           std::function<std::string(std::exception_ptr)> describe)
    : office_(office), anchor_(std::move(anchor)), describe_(std::move(describe)) {}

void OfficeWriter::act(asio::awaitable<void> work, std::function<void()> then, std::function<void(bool)> settled) const {
    OfficeContext* office = office_.get();
    if (!office) return;
    // Read before `then` is moved into the lambda below, which leaves it unspecified.
    bool hasThen = bool(then);
    auto ended = toastingEnd<std::monostate>(*office, [then = std::move(then)](std::monostate) {
        if (then) then();
    }, hasThen, std::move(settled));
    // The operation's end, as a job with no result.
    VoidJobEnd end = [ended = std::move(ended.first)](std::exception_ptr failure) mutable {
        // A void job has no value to pass on, so success becomes an engaged monostate and failure
        // an empty optional.
        ended(failure ? std::nullopt : std::optional<std::monostate>(std::in_place), failure);
    };
    // `ended.first` went with the job's end; `ended.second` is the separate copy of `settled` kept
    // for a refusal.
    if (!startJob(office->runtime(), JobKind::write, std::move(work), std::move(end)))
        refuse(*office, std::move(ended.second));
}

void OfficeWriter::refuse(OfficeContext& office, std::function<void(bool)> settled) const {
    // Called for its log line; the returned words are dropped because the sink below words the
    // toast itself.
    refusal();
    // No job was started, so there is no flight to hold.
    failureSink(office)(JobGroup::refusal(), nullptr);
    if (settled) anchor_->post([settled = std::move(settled)] { settled(false); });
}

std::string OfficeWriter::refusal() const {
    auto text = describe_ ? describe_(JobGroup::refusal()) : failureText(JobGroup::refusal());
    // The window may close before the toast shows: the log (standard error) keeps it.
    std::fprintf(stderr, "didid: a write asked for after the quit began was not done: %s\n", text.c_str());
    return text;
}

std::function<void(std::exception_ptr, std::shared_ptr<OfficeCallInFlight>)>
OfficeWriter::failureSink(OfficeContext& office) const {
    // Told even after the page went, while the office's host lives.
    return [office = &office, host = office.anchor(), describe = describe_](
               std::exception_ptr failure, std::shared_ptr<OfficeCallInFlight> flight) {
        // The words are made here, before posting. The closure holds `flight`, so the operation
        // counts as in flight until the toast has been reported or the post is dropped.
        host->post([office, text = describe ? describe(failure) : failureText(failure), flight = std::move(flight)] {
            office->report(text);
        });
    };
}

} // namespace didid
