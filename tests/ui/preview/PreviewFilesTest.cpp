// The preview's side of the disk: the kind a path calls for, the stamp, and loading text,
// folders and pictures, with the cases that must never hang or swell (pipes, devices,
// files past the limit, decompression bombs).

#include "support/TempDir.h"
#include "ui/UiTestSupport.h"
#include "ui/preview/PreviewFiles.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QtEndian>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace didid::test {
namespace {

namespace fs = std::filesystem;
using S = FileContent::State;

QString loaderPath(const fs::path& p) { return QString::fromStdString(p.string()); }

// Reading blocks: the test's thread is the GUI thread, so the loader runs on another, as
// the viewer runs it on its pool.
FileContent loadOffGui(const fs::path& p, PreviewKind kind) {
    // The lambda can capture by reference because the call hands back the finished content, so p
    // and kind outlive the work.
    return offGuiThread([&] { return FileLoader::load(loaderPath(p), kind); });
}

// Binary mode and an explicit length put the bytes on disk exactly as given, zero bytes included.
// The stream closes on return, so the file is complete before a test loads it.
void writeBytes(const fs::path& path, const QByteArray& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.constData(), bytes.size());
}

// Only the five folders are created; the other names are judged by extension alone, in either
// case, even though nothing is there. For a folder the disk has a say: docs.md is a folder and not
// Markdown, while Deck.key and Tool.app stay documents for quickLook. Plugin.bundle is a folder
// too but counts as text, a case the loader has to handle when it finds nothing to read.
TEST(PreviewKind, FollowsExtensionAndDisk) {
    TempDir dir;
    fs::create_directories(dir / "docs.md");
    fs::create_directories(dir / "Deck.key");
    fs::create_directories(dir / "Tool.app");
    fs::create_directories(dir / "Plugin.bundle");
    fs::create_directories(dir / "plain");
    struct Case {
        std::string name;
        PreviewKind kind;
    } cases[] = {
        {"README.MD", PreviewKind::markdown}, {"notes.mdx", PreviewKind::markdown},
        {"Makefile", PreviewKind::text},      {"LICENSE", PreviewKind::text},
        {"page.XHTML", PreviewKind::html},    {"a.pdf", PreviewKind::pdf},
        {"p.jpeg", PreviewKind::image},       {"i.icns", PreviewKind::image},
        {"v.svg", PreviewKind::svg},          {"x.docx", PreviewKind::quickLook},
        {"m.webm", PreviewKind::quickLook},   {"main.cpp", PreviewKind::text},
        {"docs.md", PreviewKind::folder},     {"Deck.key", PreviewKind::quickLook},
        {"Tool.app", PreviewKind::quickLook}, {"Plugin.bundle", PreviewKind::text},
        {"plain", PreviewKind::folder},       {"missing.png", PreviewKind::image},
    };
    for (const auto& c : cases) EXPECT_EQ(PreviewKinds::of(loaderPath(dir / c.name)), c.kind) << c.name;
}

TEST(FileStamp, ChangesWithContentAndExistence) {
    TempDir dir;
    auto path = loaderPath(dir / "a.txt");
    // A path with nothing behind it gives the default stamp, so a file that appears later compares
    // as changed.
    EXPECT_EQ(FileStamp::of(path), FileStamp{});
    writeFile(dir / "a.txt", "hello");
    auto first = FileStamp::of(path);
    EXPECT_TRUE(first.exists);
    EXPECT_EQ(first.size, 5);
    ASSERT_TRUE(first.modified.has_value());
    // Grows the file from 5 to 12 bytes, so the stamps differ even if both writes fall within one
    // step of the file system's clock.
    writeFile(dir / "a.txt", "hello, world");
    EXPECT_NE(FileStamp::of(path), first);
    fs::remove(dir / "a.txt");
    EXPECT_FALSE(FileStamp::of(path).exists);
}

// Sets the borders of what counts as text: how far in a zero byte is looked for, what happens to
// bytes that aren't UTF-8, and the largest size that is still read.
TEST(FileLoader, TextCases) {
    TempDir dir;
    // The zero is the last of the first 8192 bytes, and the file is taken as binary.
    QByteArray zeroAt8191(8192, 'a');
    zeroAt8191[8191] = '\0';
    // One byte further on, at index 8192, the zero lies past the part that is searched, and the
    // file is still text.
    QByteArray zeroAt8192(8193, 'a');
    zeroAt8192[8192] = '\0';
    struct Case {
        std::string name;
        QByteArray bytes;
        S state;
        QString text;
    } cases[] = {
        {"empty.txt", QByteArray(), S::text, QString()},
        {"utf8.txt", QByteArray("h\xC3\xA9llo"), S::text, QString::fromUtf8("h\xC3\xA9llo")},
        // Not UTF-8: read as Latin-1.
        {"latin.txt", QByteArray("caf\xE9"), S::text, QString::fromLatin1("caf\xE9")},
        {"zero8191.txt", zeroAt8191, S::binary, QString()},
        {"zero8192.txt", zeroAt8192, S::text, QString::fromLatin1(zeroAt8192)},
        {"limit.txt", QByteArray(FileLoader::textLimit, 'x'), S::text, QString()},
        {"over.txt", QByteArray(FileLoader::textLimit + 1, 'x'), S::tooLarge, QString()},
    };
    for (const auto& c : cases) {
        writeBytes(dir / c.name, c.bytes);
        auto content = loadOffGui(dir / c.name, PreviewKind::text);
        EXPECT_EQ(content.state, c.state) << c.name;
        // Rows without an expected text skip this comparison: empty.txt is checked by state alone
        // and limit.txt by its length below.
        if (c.state == S::text && !c.text.isEmpty()) EXPECT_EQ(content.text, c.text) << c.name;
        // The limit is inclusive: exactly textLimit bytes are read whole, and one more gives
        // tooLarge.
        if (c.name == "limit.txt") EXPECT_EQ(content.text.size(), FileLoader::textLimit);
    }
    // Nothing there: missing whatever the kind.
    for (auto kind : {PreviewKind::text, PreviewKind::pdf, PreviewKind::quickLook, PreviewKind::image})
        EXPECT_EQ(loadOffGui(dir / "gone.pdf", kind).state, S::missing);
    // A package-like folder of a text kind has nothing to read.
    fs::create_directories(dir / "Plugin.bundle");
    EXPECT_EQ(loadOffGui(dir / "Plugin.bundle", PreviewKind::text).state, S::binary);
}

// A pipe, a device and links to them report no size; reading them must neither block nor
// grow without end.
TEST(FileLoader, RefusesPipesAndDevicesAtOnce) {
    TempDir dir;
    auto fifo = dir / "pipe.txt";
    // A pipe with no writer makes a plain open for reading wait, so its type has to be found out
    // before it is opened that way.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "zero.md");
    fs::create_symlink("/dev/urandom", dir / "random.png");
    // The link has a harmless name and is itself no pipe, so the loader has to judge what the link
    // leads to.
    fs::create_symlink(fifo, dir / "pipe-link.html");
    struct Case {
        std::string name;
        PreviewKind kind;
    } cases[] = {
        {"pipe.txt", PreviewKind::text},
        {"zero.md", PreviewKind::markdown},
        {"random.png", PreviewKind::image},
        {"pipe-link.html", PreviewKind::html},
    };
    for (const auto& c : cases) {
        // Off the test's thread: a blocking read would hang here, not the test runner.
        auto content = loadOffGui(dir / c.name, c.kind);
        EXPECT_EQ(content.state, S::binary) << c.name;
        EXPECT_TRUE(content.text.isEmpty()) << c.name;
    }
    // Endless data would also break the limit of 10, so the answer notRegular, and not tooLarge,
    // shows that the type is what refuses it.
    EXPECT_EQ(offGuiThread([&] { return FileLoader::readRegular(loaderPath(dir / "zero.md"), 10); }).result,
              FileLoader::Read::notRegular);
}

// With 100 bytes on disk, a limit of 50 gives tooLarge and no partial data, and a limit of 100
// gives the whole file. Callers never have to deal with a cut-off beginning.
TEST(FileLoader, ReadsNoMoreThanTheLimit) {
    TempDir dir;
    writeBytes(dir / "grown.txt", QByteArray(100, 'x'));
    auto bytes = offGuiThread([&] { return FileLoader::readRegular(loaderPath(dir / "grown.txt"), 50); });
    EXPECT_EQ(bytes.result, FileLoader::Read::tooLarge);
    EXPECT_TRUE(bytes.data.isEmpty());
    auto fits = offGuiThread([&] { return FileLoader::readRegular(loaderPath(dir / "grown.txt"), 100); });
    EXPECT_EQ(fits.result, FileLoader::Read::ok);
    EXPECT_EQ(fits.data.size(), 100);
}

TEST(FileLoader, FolderListsFoldersFirstInNaturalOrder) {
    TempDir dir;
    // The names tell sorting rules apart: by plain character codes "Beta" would precede "alpha"
    // and "file10" would precede "file2".
    for (auto name : {"file10", "file2", "Beta", "alpha", ".hidden"}) writeFile(dir / "f" / name, "x");
    fs::create_directories(dir / "f" / "zeta");
    fs::create_directories(dir / "f" / "Docs");
    fs::create_directories(dir / "f" / ".git");
    auto entries = FileLoader::folder(loaderPath(dir / "f"));
    QStringList names;
    for (const auto& e : entries) names << e.name;
    // Eight entries were made and six remain, since the names that start with a dot are left out,
    // folder and file alike.
    EXPECT_EQ(names, (QStringList{"Docs", "zeta", "alpha", "Beta", "file2", "file10"}));
    EXPECT_TRUE(entries[0].isDir);
    // A folder reports size 0, whatever it takes on disk; entries[2] is the file alpha with its
    // one byte.
    EXPECT_EQ(entries[0].size, 0);
    EXPECT_EQ(entries[2].size, 1);
    // A folder that isn't there gives an empty list and no error, so the list alone can't tell
    // missing from empty.
    EXPECT_TRUE(FileLoader::folder(loaderPath(dir / "nothing")).empty());
    auto content = loadOffGui(dir / "f", PreviewKind::folder);
    EXPECT_EQ(content.state, S::folder);
    EXPECT_EQ(content.entries.size(), 6u);
}

// Encodes in memory. The buffer writes into bytes through a pointer, so bytes is declared first
// and outlives it.
QByteArray pngBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The CRC-32 that PNG chunks carry, worked out bit by bit: start with all ones, fold in each byte
// from its low end, and invert the result.
quint32 crc32(const char* data, int size) {
    quint32 crc = 0xFFFFFFFFu;
    for (int i = 0; i < size; ++i) {
        // The cast matters where char is signed: a byte of 0xFF would otherwise widen to 32 set
        // bits and disturb the whole register.
        crc ^= static_cast<quint8>(data[i]);
        // 0 - (crc & 1) is all ones when the low bit is set and zero when it isn't, so the
        // polynomial is applied only for a set bit, without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A small PNG whose header claims a picture of w × h pixels.
QByteArray claimedPng(quint32 w, quint32 h) {
    // The real picture is tiny; only its header is changed, so the file stays small whatever size
    // it claims.
    auto bytes = pngBytes(QImage(4, 4, QImage::Format_ARGB32));
    // The IHDR chunk: length at 8, type at 12, width at 16, height at 20, CRC at 29.
    qToBigEndian(w, bytes.data() + 16);
    qToBigEndian(h, bytes.data() + 20);
    // The checksum covers the 4 type bytes and 13 data bytes from offset 12, 17 in all, and so
    // must come after both sizes are written. With a stale one the picture could be refused as
    // damaged, not for its size. PNG stores all these numbers big-endian.
    qToBigEndian(crc32(bytes.constData() + 12, 17), bytes.data() + 29);
    return bytes;
}

TEST(FileLoader, PicturesDecodeUnderTheLimit) {
    qtApp();
    TempDir dir;
    QImage wide(6000, 10, QImage::Format_RGB32);
    wide.fill(Qt::red);
    writeBytes(dir / "wide.png", pngBytes(wide));
    // 20000 × 20000 is 400 million pixels, about 1.6 GB at four bytes each, claimed by a file with
    // 4 × 4 pixels in it.
    writeBytes(dir / "bomb.png", claimedPng(20000, 20000));
    writeBytes(dir / "broken.png", "not a picture");
    writeBytes(dir / "broken.svg", "<svg");
    QImage small(16, 16, QImage::Format_ARGB32);
    small.fill(Qt::transparent);
    writeBytes(dir / "icon.png", pngBytes(small));

    auto w = offGuiThread([&] { return FileLoader::image(loaderPath(dir / "wide.png")); });
    EXPECT_EQ(w.result, FileLoader::Decode::ok);
    // pixels reports the size stored in the file, while the decoded image is held to imageSide, so
    // the two may differ.
    EXPECT_EQ(w.pixels, QSize(6000, 10));
    EXPECT_LE(w.image.width(), FileLoader::imageSide);

    // Refused from its header, before anything the size of the picture is allocated.
    EXPECT_EQ(offGuiThread([&] { return FileLoader::image(loaderPath(dir / "bomb.png")); }).result,
              FileLoader::Decode::tooLarge);

    // load() folds the reasons for a failed decode together: the oversized and the broken PNG both
    // end as binary, not tooLarge. A broken SVG still comes back as native, so damage in it
    // doesn't show in the state.
    struct Case {
        std::string name;
        PreviewKind kind;
        S state;
    } cases[] = {
        {"icon.png", PreviewKind::image, S::image},
        {"bomb.png", PreviewKind::image, S::binary},
        {"broken.png", PreviewKind::image, S::binary},
        {"broken.svg", PreviewKind::svg, S::native},
    };
    for (const auto& c : cases) EXPECT_EQ(loadOffGui(dir / c.name, c.kind).state, c.state) << c.name;
    EXPECT_EQ(loadOffGui(dir / "icon.png", PreviewKind::image).imagePixels, QSize(16, 16));
}

// Units are steps of 1000, with KB in whole numbers, MB to one decimal and GB to two. Rounding can
// carry into the next unit: 999'499 is "999 KB", but 999'500 would round to 1000 KB and so becomes
// "1 MB", without a trailing ".0".
TEST(ByteCount, FileStyle) {
    struct Case {
        qint64 bytes;
        const char* text;
    } cases[] = {
        {0, "Zero KB"},      {1, "1 byte"},          {532, "532 bytes"},  {999, "999 bytes"},
        {1000, "1 KB"},      {12'345, "12 KB"},      {999'499, "999 KB"}, {999'500, "1 MB"},
        {1'260'000, "1.3 MB"}, {6'291'456, "6.3 MB"}, {3'450'000'000, "3.45 GB"},
    };
    for (const auto& c : cases) EXPECT_EQ(byteCountText(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
}

} // namespace
} // namespace didid::test
