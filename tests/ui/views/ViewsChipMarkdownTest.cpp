// Rewriting attachment paths into chip pictures and file code spans into open links, the
// two address forms, and what a click on a link in agent-written text may open.

#include "ui/UiTestSupport.h"
#include "support/TempDir.h"
#include "ui/views/FileChipMarkdown.h"
#include "ui/QtTestText.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace didid {
namespace {

using test::q;


// Resolving and rewriting probe the file system, which the GUI thread must not: those
// tests run on a thread of their own.
class ChipMarkdownTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The root has no slash at its end; the tests append paths that start with one.
        root = q(dir.path());
        // The files differ in what they exercise: "x" has a name of one character, notes.md lies
        // outside any attachments folder, and secret.txt lies beside ws, so it is outside when ws
        // is the allowed root.
        test::writeFile(dir / "ws/attachments/q3.pdf", "%PDF");
        test::writeFile(dir / "ws/attachments/a b.png", "png");
        test::writeFile(dir / "ws/attachments/x", "x");
        test::writeFile(dir / "ws/notes.md", "n");
        test::writeFile(dir / "outside/secret.txt", "s");
        q3 = root + q("/ws/attachments/q3.pdf");
    }
    // The Markdown a chip is expected to become: the file's name as the label and the chip address
    // as the picture. The label is not escaped here, so this fits only names without a "]"; the
    // test with such a name spells out its own expectation.
    QString chip(const QString& path, bool dark) const {
        return q("![") + FilePaths::lastComponent(path) + q("](") + FileLinks::chipImageAddress(path, dark) + q(")");
    }
    test::TempDir dir;
    QString root, q3;
};

TEST_F(ChipMarkdownTest, ChipImageAddressFormat) {
    EXPECT_EQ(FileLinks::chipImageAddress(q("/tmp/attachments/a b.png"), false),
              q("didid-file://chip?path=/tmp/attachments/a%20b.png&dark=0"));
    // An ampersand in a name cannot be taken for the next item.
    auto back = FileLinks::readChipImage(FileLinks::chipImageAddress(q("/t/attachments/a&dark=1.png"), false));
    // If the "&" were left as it is, the path would end at "/t/attachments/a" and "dark=1.png"
    // would be read as an item of its own.
    ASSERT_TRUE(back);
    EXPECT_EQ(back->path, q("/t/attachments/a&dark=1.png"));
    EXPECT_FALSE(back->dark);
}

TEST_F(ChipMarkdownTest, ReadingChipAddresses) {
    // The items may come in either order and the host is not looked at. Only the value "1" means
    // dark, the first of two paths wins, and an address without a path value or with another
    // scheme gives nothing.
    struct Case {
        const char* address;
        std::optional<FileLinks::ChipRequest> want;
    } cases[] = {
        {"didid-file://chip?path=/a/b.png&dark=1", FileLinks::ChipRequest{"/a/b.png", true}},
        {"didid-file://chip?path=/a/b.png", FileLinks::ChipRequest{"/a/b.png", false}},
        {"didid-file://chip?path=/a/b.png&dark=yes", FileLinks::ChipRequest{"/a/b.png", false}},
        {"didid-file://other?dark=1&path=/a%20c", FileLinks::ChipRequest{"/a c", true}},
        {"didid-file://chip?path=/first&path=/second", FileLinks::ChipRequest{"/first", false}},
        {"didid-file://chip?dark=1", std::nullopt},
        {"didid-file://chip", std::nullopt},
        {"didid-file://chip?path", std::nullopt},
        {"https://example.com/x.png?path=/a", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(FileLinks::readChipImage(q(c.address)), c.want) << c.address;
}

TEST_F(ChipMarkdownTest, OpenLinksRoundTrip) {
    // The three slashes are an empty host followed by an absolute path. In the next check "#" and
    // "?" have to be escaped, or they would start a fragment or a query and cut the path short.
    EXPECT_EQ(FileLinks::openLink(q("/Users/me/app/notes.md")), q("didid-open:///Users/me/app/notes.md"));
    EXPECT_EQ(FileLinks::path(FileLinks::openLink(q("/a b/c#d?.md"))), q("/a b/c#d?.md"));
    // A host in the address is dropped and only the path is kept, while an address with no path at
    // all gives nothing.
    EXPECT_EQ(FileLinks::path(q("didid-open://host/x")), q("/x"));
    EXPECT_EQ(FileLinks::path(q("didid-open:")), std::nullopt);
    // A file: link is looked at on the disk.
    test::offGuiThread([&] {
        // A file: link gives a path only if the file exists. The didid-open links above gave
        // theirs without that, so only this part has to leave the GUI thread.
        EXPECT_EQ(FileLinks::path(q("file://") + q3), q3);
        EXPECT_EQ(FileLinks::path(q("file:///no/such/file")), std::nullopt);
    });
    EXPECT_EQ(FileLinks::path(q("https://example.com/x")), std::nullopt);
}

TEST_F(ChipMarkdownTest, AttachmentPathBecomesChipAndPunctuationStaysOut) {
    test::offGuiThread([&] {
        // The full stop after "q3.pdf" ends the sentence and is not taken into the file's name, so
        // it stays behind the chip.
        EXPECT_EQ(FileChipMarkdown::rewrite(QStringLiteral("Report: ") + q3 + u'.', false, std::nullopt),
                  QStringLiteral("Report: ") + chip(q3, false) + u'.');
        // The path has the right shape but names no file, so the text comes back as it was.
        QString missing = root + q("/ws/attachments/gone.pdf");
        EXPECT_EQ(FileChipMarkdown::rewrite(QStringLiteral("Report: ") + missing + u'.', false, std::nullopt),
                  QStringLiteral("Report: ") + missing + u'.');
    });
}

TEST_F(ChipMarkdownTest, WhatTheAttachmentPatternLeavesAlone) {
    test::offGuiThread([&] {
        QString one = root + q("/ws/attachments/x");
        // All cases are rewritten with dark set, so the expected chips are built with true. The
        // same one-character file is left alone when bare and becomes a chip in a code span, where
        // the backticks mark its ends.
        struct Case {
            QString text, want;
        } cases[] = {
            {QStringLiteral("[r](") + q3 + u')', QStringLiteral("[r](") + q3 + u')'},          // a link target
            {QStringLiteral("a") + q3, QStringLiteral("a") + q3},                              // after a word character
            {QStringLiteral("see ") + one, QStringLiteral("see ") + one},                      // one-character name, bare
            {QStringLiteral("see `") + one + u'`', QStringLiteral("see ") + chip(one, true)},  // but inside a code span
            {QStringLiteral("`") + q3 + QStringLiteral("` done"), chip(q3, true) + QStringLiteral(" done")},  // backticks go with the span
            {QStringLiteral("```\n") + q3 + QStringLiteral("\n```"), QStringLiteral("```\n") + q3 + QStringLiteral("\n```")}, // never inside a fence
        };
        for (const Case& c : cases)
            EXPECT_EQ(FileChipMarkdown::rewrite(c.text, true, std::nullopt), c.want) << c.text.toStdString();
    });
}

TEST_F(ChipMarkdownTest, CodeSpansThatNameFilesBecomeLinks) {
    test::offGuiThread([&] {
        QString notes = root + q("/ws/notes.md");
        // The name is relative and is found through the folder passed as the third argument. Of
        // the four spans only the first becomes a link: other.md does not exist, the double
        // backticks are another kind of span, and the last is already a link's label.
        QString text = q("Edit `notes.md`, not `other.md` or ``notes.md`` or [`notes.md`](x).");
        QString want = QStringLiteral("Edit [`notes.md`](") + FileLinks::openLink(notes) +
                       QStringLiteral("), not `other.md` or ``notes.md`` or [`notes.md`](x).");
        EXPECT_EQ(FileChipMarkdown::rewrite(text, false, root + q("/ws")), want);
    });
}

TEST_F(ChipMarkdownTest, BackticksWithoutAttachmentsGiveLinksOnly) {
    test::offGuiThread([&] {
        QString notes = root + q("/ws/notes.md");
        // No backtick: images but no links; backticks without "/attachments/": links only.
        EXPECT_EQ(FileChipMarkdown::rewrite(q3 + q(" only"), false, std::nullopt), chip(q3, false) + q(" only"));
        // An absolute path needs no folder to be found. Unlike an attachment's span, which loses
        // its backticks to the chip, this one keeps them inside the link's label.
        EXPECT_EQ(FileChipMarkdown::rewrite(QStringLiteral("`") + notes + u'`', false, std::nullopt),
                  QStringLiteral("[`") + notes + QStringLiteral("`](") + FileLinks::openLink(notes) + u')');
    });
}

TEST_F(ChipMarkdownTest, UnchangedTextKeepsItsLines) {
    test::offGuiThread([&] {
        // The texts with backticks do go through the search for spans, but "b" names no file and
        // "x" stands in a fence. Blank lines and the newline at the end must come back in the same
        // number.
        for (const char* text : {"", "\n\n", "plain\n", "a `b` c\n\n", "```\n`x`\n```\n"})
            EXPECT_EQ(FileChipMarkdown::rewrite(q(text), false, std::nullopt), q(text)) << text;
    });
}

TEST_F(ChipMarkdownTest, LightAndDarkGiveDifferentAddresses) {
    test::offGuiThread([&] {
        // The path is the whole text, so the result ends with the address's last item and the
        // bracket that closes the picture.
        EXPECT_TRUE(FileChipMarkdown::rewrite(q3, false, std::nullopt).endsWith(q("dark=0)")));
        EXPECT_TRUE(FileChipMarkdown::rewrite(q3, true, std::nullopt).endsWith(q("dark=1)")));
    });
}

TEST_F(ChipMarkdownTest, ImageLabelCannotCloseEarly) {
    test::offGuiThread([&] {
        test::writeFile(dir / "ws/attachments/a]b.png", "x");
        QString odd = root + q("/ws/attachments/a]b.png");
        // An unescaped "]" would end the label after "a" and the rest would no longer be a
        // picture. The backslash is needed only in the label; the address goes through
        // chipImageAddress as usual.
        EXPECT_EQ(FileChipMarkdown::rewrite(u'`' + odd + u'`', false, std::nullopt),
                  q("![a\\]b.png](") + FileLinks::chipImageAddress(odd, false) + q(")"));
    });
}

// The policy looks at the disk (where the roots and the file really are).
TEST_F(ChipMarkdownTest, LinkPolicyOpensWebAndWorkspaceFilesOnly) {
    test::offGuiThread([&] {
        LinkPolicy policy({root + q("/ws")});
        QString secret = root + q("/outside/secret.txt");
        // The path through this link starts with the allowed root when read as text, yet the file
        // it reaches lies outside. It is refused only if the policy compares where the file really
        // is.
        std::filesystem::create_directory_symlink(dir / "outside", dir / "ws/escape");
        QString viaLink = root + q("/ws/escape/secret.txt");
        // An empty want is a default LinkAction, the answer for an address that opens nothing. Web
        // addresses need a host and come back exactly as written, capitals included. A file must
        // exist and lie under the root once ".." and links are followed, so nothing.txt is refused
        // although its folder is allowed.
        struct Case {
            QString address;
            LinkAction want;
        } cases[] = {
            {q("https://example.com/a"), {LinkAction::Kind::external, q("https://example.com/a")}},
            {q("HTTP://example.com"), {LinkAction::Kind::external, q("HTTP://example.com")}},
            {FileLinks::openLink(q3), {LinkAction::Kind::file, q3}},
            {q("file://") + q3, {LinkAction::Kind::file, q3}},
            {FileLinks::openLink(secret), {}},
            {FileLinks::openLink(viaLink), {}},           // a link out of the workspace
            {FileLinks::openLink(root + q("/ws/../outside/secret.txt")), {}},
            {FileLinks::openLink(root + q("/ws/nothing.txt")), {}},
            {q("javascript:alert(1)"), {}},
            {q("data:text/html,<script>alert(1)</script>"), {}},
            {q("ftp://example.com/x"), {}},
            {q("https:///nohost"), {}},
            {q("mailto:a@b.c"), {}},
        };
        for (const Case& c : cases) EXPECT_EQ(policy.decide(c.address), c.want) << c.address.toStdString();
    });
}

TEST_F(ChipMarkdownTest, FilterKeepsOutsideFilesOutOfChipsAndLinks) {
    test::offGuiThread([&] {
        LinkPolicy policy({root + q("/ws")});
        test::writeFile(dir / "outside/attachments/p.png", "x");
        QString outside = root + q("/outside/attachments/p.png");
        // Both files exist, so without the filter the first would become a chip and the second a
        // link, as in the tests above. With it the whole text must come back unchanged.
        QString text = outside + QStringLiteral(" `") + root + q("/outside/secret.txt`");
        EXPECT_EQ(FileChipMarkdown::rewrite(text, false, std::nullopt, policy.filter()), text);
    });
}

} // namespace
} // namespace didid
