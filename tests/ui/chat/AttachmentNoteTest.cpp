// The attached-files note written onto a message and taken off for the CEO's bubble, in its
// current and older forms.

#include "ui/chat/AttachmentNote.h"

#include <gtest/gtest.h>

namespace didid::test {
namespace {

// Checks the attached-files note in both directions: compose puts backticked paths and the hint
// behind a message, and display turns a stored message back into the text a bubble shows. Two
// display cases are built with compose itself, so they test the round trip; the older forms are
// spelled out around legacyHeader.
const std::string noteHint(AttachmentNote::hint);

// Without paths the text comes back unchanged, even when empty. Compose does not trim: " Look "
// keeps its last blank and gets the separating one too, hence two blanks before the path.
TEST(AttachmentNoteCompose, Table) {
    struct ComposeCase {
        std::string text;
        std::vector<std::string> paths;
        std::string expected;
    };
    for (const auto& c : std::vector<ComposeCase>{
             {"Look", {}, "Look"},
             {"", {}, ""},
             {"", {"/a/x.png", "/a/y z.pdf"}, "`/a/x.png` `/a/y z.pdf`\n\n" + noteHint},
             {" Look ", {"/a/x.png"}, " Look  `/a/x.png`\n\n" + noteHint},
         })
        EXPECT_EQ(AttachmentNote::compose(c.text, c.paths), c.expected) << c.text;
    // Counts bytes, so an edit that changes the hint's length fails here.
    EXPECT_EQ(noteHint.size(), 60u);
}

// Display does trim, and drops a remark that follows an older note's list, such as "Thanks!".
TEST(AttachmentNoteDisplay, Table) {
    struct DisplayCase {
        const char* name;
        std::string raw;
        std::string shown;
    };
    const std::string header(AttachmentNote::legacyHeader);
    for (const auto& c : std::vector<DisplayCase>{
             {"composed message", AttachmentNote::compose("Look", {"/a/x.png", "/b/y.pdf"}),
              "Look `/a/x.png` `/b/y.pdf`"},
             {"composed without text", AttachmentNote::compose("", {"/a/x.png"}), "`/a/x.png`"},
             {"no note", "  \n Hello there \n\n", "Hello there"},
             {"older note with the placeholder head",
              "Please take a look at the attached files.\n\n" + header + "\n- `/a/x.png`\n- `/b/y.pdf`", "`/a/x.png` `/b/y.pdf`"},
             {"older note, indented lines, bare path, a closing remark",
              "See these\n" + header + "\n   - `/a/x.png`\r\n\t- /b/y.pdf  \n\nThanks!", "See these `/a/x.png` `/b/y.pdf`"},
             {"older note split at other line breaks", header + "\u2028- `/a`\u0085- `/b`\f- `/c`", "`/a` `/b` `/c`"},
             {"hint in the middle of a text", "Before " + noteHint + " after", "Before  after"},
             {"hint and an older note together", "Hi " + noteHint + "\n" + header + "\n- `/a`", "Hi `/a`"},
         })
        EXPECT_EQ(AttachmentNote::display(c.raw), c.shown) << c.name;
}

} // namespace
} // namespace didid::test
