// App logos (one slot per address, a disk copy named by a hash of the address, a capped
// download decoded off the main thread) and the app chooser's selection rules.

#include "support/LoopbackService.h"
#include "support/TempDir.h"
#include "ui/FakeOffice.h"
#include "ui/UiTestSupport.h"

#include "agent/office/OfficeService.h"
#include "ui/apps/AppChooserModel.h"
#include "ui/views/AppLogoStore.h"
#include "ui/services/AppsCenter.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <mutex>

namespace didid::test {
namespace {

// A real picture whose file is larger than the download cap: only the cap keeps it out.
const std::string& hugePng() {
    // Built on the first call and kept, so the service's answer and the size checks in the tests
    // use the very same bytes.
    static const std::string bytes = [] {
        QImage image(1000, 1000, QImage::Format_ARGB32);
        // A fixed seed gives the same picture on every run. It must not be zero, because the
        // shifts and XORs below would then yield only zeros.
        uint32_t x = 2463534242u;
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<uint32_t*>(image.scanLine(y));
            for (int i = 0; i < image.width(); ++i) {
                // Noise in every pixel leaves PNG compression almost nothing to shrink, so the
                // file stays near the raw size of 1000 x 1000 x 4 bytes, about 4 MB. A plain
                // colour would compress to far less and could slip under the cap.
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                line[i] = x;
            }
        }
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return out.toStdString();
    }();
    return bytes;
}

std::string png(QColor color, int side = 8) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// The store is declared after the folder and the service, so it is destroyed first, while both
// still exist. TearDown has by then cleared the shared pointer to it.
class AppLogoStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtApp();
        // The two logo paths differ by one character and answer in different colours, so a mix-up
        // shows in a single pixel. The huge file and the text both come with status 200, so their
        // failure has to come from the content and not from the status.
        service_.setHandler([](const LoopbackService::Request& r) {
            if (r.path == "/a-b.com/logo.png") return LoopbackService::Response{200, png(Qt::red), "image/png"};
            if (r.path == "/a.b.com/logo.png") return LoopbackService::Response{200, png(Qt::blue), "image/png"};
            if (r.path == "/huge.png")
                return LoopbackService::Response{200, hugePng(), "image/png"};
            if (r.path == "/text") return LoopbackService::Response{200, "not a picture", "text/plain"};
            return LoopbackService::Response{404, "", "text/plain"};
        });
        store_ = std::make_unique<AppLogoStore>(QString::fromStdString(dir_.path().string()));
        AppLogoStore::setShared(store_.get());
    }
    void TearDown() override { AppLogoStore::setShared(nullptr); }

    QString url(const char* path) const { return QString::fromStdString(service_.url()) + path; }
    // Returns the slot whether it became ready or failed, so each test states which outcome it
    // expects.
    AppLogoSlot* settle(AppLogoSlot* slot) {
        EXPECT_TRUE(waitUntil([&] { return slot->ready() || slot->failed(); }));
        return slot;
    }
    size_t requests(const std::string& path) const {
        size_t n = 0;
        for (auto& r : service_.requests())
            if (r.path == path) ++n;
        return n;
    }

    TempDir dir_;
    LoopbackService service_{nullptr};
    std::unique_ptr<AppLogoStore> store_;
};

// Addresses that differ only in punctuation keep their own files and their own images.
TEST_F(AppLogoStoreTest, AddressesNeverShareAFile) {
    auto* dashed = settle(store_->slot(url("/a-b.com/logo.png")));
    auto* dotted = settle(store_->slot(url("/a.b.com/logo.png")));
    ASSERT_TRUE(dashed->ready());
    ASSERT_TRUE(dotted->ready());
    EXPECT_NE(dashed->key(), dotted->key());
    EXPECT_EQ(store_->image(dashed->key()).pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(store_->image(dotted->key()).pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_TRUE(QFile::exists(store_->folder() + "/" + AppLogoStore::fileName(url("/a-b.com/logo.png"))));
    // The length of the name does not follow the address: a single character already gives 64.
    EXPECT_EQ(AppLogoStore::fileName("x").size(), 64);
    EXPECT_EQ(dashed->source(), "image://applogo/" + dashed->key());

    // The same address again is the same slot, and no second download.
    EXPECT_EQ(store_->slot(url("/a-b.com/logo.png")), dashed);
    // The count is still one after two calls of slot() for this address.
    EXPECT_EQ(requests("/a-b.com/logo.png"), 1u);

    // A later launch reads the file without asking the network.
    store_->waitIdle();
    // A second store on the same folder starts with no slots of its own, as a new process would.
    // The first one is idle by now, so the two do not work in the folder at once.
    AppLogoStore again(store_->folder());
    auto* cached = again.slot(url("/a-b.com/logo.png"));
    // Even from the disk, nothing is read or decoded on the asking (main) thread.
    EXPECT_FALSE(cached->ready());
    ASSERT_TRUE(waitUntil([&] { return cached->ready() || cached->failed(); }));
    EXPECT_TRUE(cached->ready());
    // Still one request in total, so the second store's picture came from the file.
    EXPECT_EQ(requests("/a-b.com/logo.png"), 1u);
}

TEST_F(AppLogoStoreTest, FailuresStayFailedAndKeepNothing) {
    struct Case {
        const char* name;
        QString address;
        // How many requests the address may cause in all, the repeated ask included. Zero means it
        // is turned down before anything reaches the service.
        size_t requests;
    };
    const Case cases[] = {
        {"not found", url("/missing.png"), 1},
        {"over the size cap", url("/huge.png"), 1},
        {"not a picture", url("/text"), 1},
        {"not a web address", QStringLiteral("file:///etc/hostname"), 0},
        {"not an address at all", QStringLiteral("logo"), 0},
    };
    // These two checks keep the size case honest: the file must exceed the cap and must also
    // decode as a picture, or the slot could fail for another reason.
    ASSERT_GT(hugePng().size(), static_cast<size_t>(AppLogoStore::kMaxBytes));
    ASSERT_FALSE(QImage::fromData(QByteArray::fromStdString(hugePng())).isNull());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The service's list grows over all cases, so each case compares against its own starting
        // count.
        auto before = service_.requests().size();
        auto* slot = settle(store_->slot(c.address));
        EXPECT_TRUE(slot->failed());
        EXPECT_FALSE(slot->ready());
        EXPECT_TRUE(slot->source().isEmpty());
        EXPECT_FALSE(QFile::exists(store_->folder() + "/" + AppLogoStore::fileName(c.address)));
        // Asked again during the process: the same failed slot, no new request.
        EXPECT_EQ(store_->slot(c.address), slot);
        EXPECT_EQ(service_.requests().size() - before, c.requests);
    }
}

// A large picture is decoded small: the cache never holds a full-size image.
TEST_F(AppLogoStoreTest, LargePicturesAreDecodedSmall) {
    // Replaces the fixture's handler, so every path now answers with a green square of 1200 pixels
    // a side.
    service_.setHandler([](const LoopbackService::Request&) {
        return LoopbackService::Response{200, png(Qt::green, 1200), "image/png"};
    });
    auto* slot = settle(store_->slot(url("/big.png")));
    ASSERT_TRUE(slot->ready());
    auto image = store_->image(slot->key());
    // The source is square, so both sides come down to the same limit.
    EXPECT_EQ(image.width(), AppLogoStore::kMaxSide);
    EXPECT_EQ(image.height(), AppLogoStore::kMaxSide);
}

// Tests the chooser's model without a window, over a real apps centre and the fake office's
// database. The centre is declared before the chooser, which holds a pointer to it and so is
// destroyed first.
class AppChooserTest : public ::testing::Test {
protected:
    void SetUp() override {
        office_ = std::make_shared<FakeOffice>();
        company_ = office_->call([&](OfficeService& s) { return makeKestrel(s); });
        AppsCenterServices s;
        s.runtime = &office_->runtime();
        s.db = office_->database();
        s.office = office_.get();
        center_ = std::make_unique<AppsCenter>(std::move(s));
        center_->setCompany(company_.id);
        chooser_.setApps(center_.get());
        // Each reported selection is kept in order, so the size of edits_ tells how often the
        // model reported a change.
        QObject::connect(&chooser_, &AppChooserModel::edited, [this](const QStringList& s) { edits_.push_back(s); });
    }
    // Only writes the row through the office. The chooser learns of it later, so callers wait on
    // choices() before they look at the chips.
    void connect(const std::string& slug, const std::string& name, AppConnection::Status status) {
        office_->call([&](OfficeService& s) {
            s.saveConnection(AppConnection::make(company_.id, slug, name, std::nullopt, std::nullopt, status));
            return 0;
        });
    }
    std::vector<std::pair<std::string, bool>> chips() const {
        std::vector<std::pair<std::string, bool>> out;
        for (auto& c : chooser_.choices()) out.emplace_back(c.slug, c.chosen);
        return out;
    }

    std::shared_ptr<FakeOffice> office_;
    Company company_;
    std::unique_ptr<AppsCenter> center_;
    AppChooserModel chooser_;
    std::vector<QStringList> edits_;
};

TEST_F(AppChooserTest, ClicksToggleSlugsAndKeepWhatIsNotShown) {
    struct Case {
        const char* name;
        QStringList selection;
        QStringList clicks;
        QStringList after;
    };
    const Case cases[] = {
        {"choose", {}, {"slack"}, {"slack"}},
        {"twice is nothing", {"gmail"}, {"slack", "slack"}, {"gmail"}},
        {"unchoose", {"slack", "gmail"}, {"slack"}, {"gmail"}},
        {"hidden slug stays", {"gone"}, {"slack", "mail-b", "slack"}, {"gone", "mail-b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = c.selection;
        // Each click works on the result of the one before. In the last case gone becomes gone,
        // slack, then gone, slack, mail-b, then gone, mail-b: the slug without a chip keeps its
        // place.
        for (const auto& slug : c.clicks) s = AppChooserModel::toggled(s, slug);
        EXPECT_EQ(s, c.after);
    }
}

TEST_F(AppChooserTest, ChipsFollowTheActiveConnections) {
    EXPECT_TRUE(chooser_.choices().empty());
    EXPECT_EQ(chooser_.addLabel(), "Connect an app");
    // Set before any connection exists: mail-b is shown as chosen once its chip appears, while
    // elsewhere stays in the list without one.
    chooser_.setSelection({"mail-b", "elsewhere"});
    // Two apps with one name are told apart by their slugs; pending ones show no chip.
    connect("mail-a", "Mail", AppConnection::Status::active);
    connect("mail-b", "Mail", AppConnection::Status::active);
    connect("slack", "Slack", AppConnection::Status::pending);
    ASSERT_TRUE(waitUntil([&] { return chooser_.choices().size() == 2; }));
    EXPECT_EQ(chips(), (std::vector<std::pair<std::string, bool>>{{"mail-a", false}, {"mail-b", true}}));
    // The label reads the connections, not the selection.
    EXPECT_EQ(chooser_.addLabel(), "Connect another");

    chooser_.toggle("mail-a");
    EXPECT_EQ(chips(), (std::vector<std::pair<std::string, bool>>{{"mail-a", true}, {"mail-b", true}}));
    // One entry, from the toggle: setSelection above reported nothing.
    ASSERT_EQ(edits_.size(), 1u);
    // The new slug goes to the end, after the one without a chip, so the list keeps the order of
    // choosing and not that of the chips.
    EXPECT_EQ(edits_.back(), (QStringList{"mail-b", "elsewhere", "mail-a"}));

    // An app connected from the popover is chosen before its chip is drawn; one already
    // chosen changes nothing.
    chooser_.addConnected("slack");
    EXPECT_EQ(chooser_.selection(), (QStringList{"mail-b", "elsewhere", "mail-a", "slack"}));
    chooser_.addConnected("slack");
    // One report from the toggle and one from the first addConnected; the repeated call adds none.
    EXPECT_EQ(edits_.size(), 2u);
    office_->call([&](OfficeService& s) {
        s.activateConnection(AppConnection::make(company_.id, "slack", "Slack", std::nullopt, std::nullopt,
                                                 AppConnection::Status::pending),
                             "acc");
        return 0;
    });
    ASSERT_TRUE(waitUntil([&] { return chooser_.choices().size() == 3; }));
    // The chip arrives last and already chosen, because the selection held its slug before the
    // connection became active.
    EXPECT_EQ(chips().back(), (std::pair<std::string, bool>{"slack", true}));
}

} // namespace
} // namespace didid::test
