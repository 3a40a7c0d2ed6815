// A view let go while something opens is deleted after the frames that matter: a deletion
// asked of a held view waits while the release holds, then until a frame made from then on
// has been handed over, one view a frame; a view never asked to go is let be, and what is
// still held goes with the release.

#include "ui/UiTestSupport.h"

#include "ui/views/LateRelease.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace didid::test {
namespace {

class LateReleaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = std::make_unique<QQuickWindow>();
        window_->resize(200, 200);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        release_ = std::make_unique<LateRelease>();
        release_->setWindow(window_.get());
        // Whether a view was still there as each frame was taken (the interface thread
        // waits meanwhile).
        QObject::connect(window_.get(), &QQuickWindow::beforeSynchronizing, window_.get(), [this] {
            if (watching_) syncedWithView_ = syncedWithView_ || !watching_->isNull();
            ++synced_;
        }, Qt::DirectConnection);
    }
    void TearDown() override {
        release_.reset();
        window_.reset();
    }
    // A view in the window, as a loader makes it.
    QQuickItem* view() {
        auto* item = new QQuickItem(window_->contentItem());
        item->setSize(QSizeF(50, 50));
        return item;
    }
    // Waits until the window has taken `count` more frames, asking for them.
    bool framesTaken(int count) {
        const int until = synced_ + count;
        return waitUntil([&] {
            window_->update();
            return synced_ >= until;
        });
    }
    // Runs the deletions asked so far, as the loop's next pass does.
    static void runDeletions() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    std::unique_ptr<QQuickWindow> window_;
    std::unique_ptr<LateRelease> release_;
    QPointer<QQuickItem>* watching_ = nullptr;
    std::atomic<bool> syncedWithView_{false};
    std::atomic<int> synced_{0};
};

TEST_F(LateReleaseTest, AViewLetGoIsDeletedOnlyAfterTheNextFrameWasTaken) {
    QPointer<QQuickItem> shown = view();
    release_->hold(shown);
    shown->deleteLater();
    runDeletions();
    ASSERT_TRUE(shown) << "deleted between frames";
    EXPECT_EQ(release_->held(), 1);
    watching_ = &shown;
    ASSERT_TRUE(waitUntil([&] { return shown.isNull(); }));
    EXPECT_TRUE(syncedWithView_) << "deleted before a frame was taken";
    EXPECT_EQ(release_->held(), 0);
}

TEST_F(LateReleaseTest, WhileHoldingNothingGoesThenOneViewAFrame) {
    release_->setHolding(true);
    QPointer<QQuickItem> first = view(), second = view();
    release_->hold(first);
    release_->hold(second);
    first->deleteLater();
    second->deleteLater();
    runDeletions();
    // Frames come and go while the release holds.
    ASSERT_TRUE(framesTaken(2));
    EXPECT_TRUE(first && second) << "let go while holding";
    EXPECT_EQ(release_->held(), 2);

    release_->setHolding(false);
    ASSERT_TRUE(waitUntil([&] { return first.isNull() || second.isNull(); }));
    EXPECT_FALSE(first.isNull() && second.isNull()) << "both went in one pass";
    ASSERT_TRUE(waitUntil([&] { return first.isNull() && second.isNull(); }));
}

TEST_F(LateReleaseTest, AViewNeverAskedToGoIsLetBe) {
    QPointer<QQuickItem> kept = view();
    release_->hold(kept);
    ASSERT_TRUE(framesTaken(2));
    ASSERT_TRUE(kept) << "a view still in use was deleted";
    // Asked to go later, it goes as any view does.
    kept->deleteLater();
    runDeletions();
    EXPECT_TRUE(kept.isNull());
}

TEST_F(LateReleaseTest, WhatIsStillHeldGoesWithTheRelease) {
    release_->setHolding(true);
    QPointer<QQuickItem> held = view();
    release_->hold(held);
    held->deleteLater();
    runDeletions();
    ASSERT_TRUE(held);
    release_.reset();
    EXPECT_TRUE(held.isNull());
}

TEST_F(LateReleaseTest, AHiddenWindowLetsGoOnTheLoopsNextPass) {
    window_->hide();
    QPointer<QQuickItem> shown = view();
    release_->hold(shown);
    shown->deleteLater();
    runDeletions();
    ASSERT_TRUE(waitUntil([&] { return shown.isNull(); }));
}

} // namespace
} // namespace didid::test
