// What a previewed web page may load: its own file, nothing else.

#include "ui/preview/PreviewWebRule.h"

#include <gtest/gtest.h>

namespace didid::test {
namespace {

TEST(PreviewWebRule, OnlyThePageItself) {
    const QUrl page = QUrl::fromLocalFile("/work/site/index.html");
    struct Case {
        const char* request;
        bool allowed;
    } cases[] = {
        {"file:///work/site/index.html", true},
        {"file:///work/site/index.html?x=1#top", true},
        {"file:///work/site/./index.html", true},
        {"data:image/png;base64,AAAA", true},
        // Beside the page, above it, elsewhere on the disk.
        {"file:///work/site/style.css", false},
        {"file:///work/site/../secrets.txt", false},
        {"file:///work/site/sub/../../site/other.html", false},
        {"file:///home/ceo/.ssh/id_ed25519", false},
        {"file://remote/work/site/index.html", false},
        {"file://localhost/work/site/index.html", false},
        // The network, in any form.
        {"https://example.com/collect?d=x", false},
        {"http://127.0.0.1:8080/", false},
        {"ws://example.com/", false},
        {"blob:file:///x", false},
        {"qrc:/Didid/Main.qml", false},
        {"ftp://example.com/x", false},
    };
    for (const auto& c : cases) EXPECT_EQ(PreviewWebRule::allows(page, QUrl(QString::fromLatin1(c.request))), c.allowed) << c.request;
    // A page that is not a local file lets nothing through.
    EXPECT_FALSE(PreviewWebRule::allows(QUrl("https://example.com/"), QUrl("https://example.com/")));
}

} // namespace
} // namespace didid::test
