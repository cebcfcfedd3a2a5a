// booktool export --format html end to end: what the page carries, that
// it asks for nothing outside itself, and the command's errors. The page
// in a real browser is tests/html_page_test.js.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/sandbox.h"

namespace {

RunResult run_tool(const Sandbox &box, std::vector<std::string> args)
{
    return box.run(booktool_command(std::move(args)));
}

// A transposition (lines 3 and 5), an illegal move (line 7), an
// underpromotion (line 9).
const std::string book = "g1f3 g8f6 g2g3 g7g6\n!\ng2g3 g8f6 g1f3 d7d5\n!\ne2e4 e2e5\n!\n"
                         "e2e4 d7d5 e4d5 c7c6 d5c6 g8f6 c6b7 f6d5 b7a8n\n!\n";

// The page's data: the JSON between its markers.
std::string page_data(const std::string &page)
{
    const std::string start = "<script type=\"application/json\" id=\"book-data\">";
    std::size_t from = page.find(start);
    if (from == std::string::npos)
        return "";
    from += start.size();
    return page.substr(from, page.find("</script>", from) - from);
}

TEST(HtmlPage, CarriesTheTreeProbesCountsAndChecksFindings)
{
    Sandbox box;
    write_file(box.path("kelvaran.book"), book);
    RunResult result = run_tool(box, {"export", "--format", "html"});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, "kelvaran.book:5: warning: illegal move e2e5 (ply 2): exported up to "
                          "the move before it\n");
    std::string data = page_data(result.out);
    for (const char *part :
         {// The tree in preorder: from- and to-square, SAN, children.
          "\"tree\":\"|3 gvNf3 +TNf6 owg3 2Ug6;owg3 +TNf6 gvNf3 ZJd5;mCe4 ZJd5 CJexd5 "
          "YQc6 JQdxc6 +TNf6 QXcxb7 TJNd5 X4bxa8=N;\"",
          // The illegal e2e5 stops its opening at 1.e4, node 9.
          "\"ends\":[4,8,9,17]", "\"lines\":[1,3,5,7]", "\"names\":[]", "\"stops\":[[2,\"e2e5\"]]",
          // check's findings at their openings.
          "[2,\"kelvaran.book:5:6: warning: illegal move e2e5 (ply 2, black to move): no "
          "black piece on e2\"]",
          "[3,\"kelvaran.book:7:41: warning: 'b7a8n' is an underpromotion: the image stores "
          "only the two squares, so the knight is lost\"]",
          // stats' figures.
          "\"plies\":[[2,1],[4,2],[9,1]]", "\"firstMoves\":[[\"e4\",2],[\"Nf3\",1],[\"g3\",1]]",
          // probe --by-position after 1.Nf3 Nf6 2.g3 and after 1.g3 Nf6 2.Nf3.
          "\"at\":{\"3\":[[\"g7g6\",\"g6\",1,0,4,0],[\"d7d5\",\"d5\",0,1,8,1]],"
          "\"7\":[[\"d7d5\",\"d5\",1,0,8,0],[\"g7g6\",\"g6\",0,1,4,1]]}"}) {
        SCOPED_TRACE(part);
        EXPECT_NE(data.find(part), std::string::npos) << data;
    }
}

// Each opening's name, its "!" text, beside its place: one string an
// opening where any has one.
TEST(HtmlPage, CarriesTheNames)
{
    Sandbox box;
    write_file(box.path("kelvaran.book"),
               "e2e4 e7e5\n! Open <game>\nd2d4\n!\nc2c4\n! g.pgn:1 Ann - ?\n");
    RunResult result = run_tool(box, {"export", "--format", "html"});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    std::string data = page_data(result.out);
    EXPECT_NE(data.find("\"names\":[\"Open \\u003cgame\\u003e\",\"\",\"g.pgn:1 Ann - ?\"]"),
              std::string::npos)
        << data;
}

TEST(HtmlPage, AsksForNothingOutsideItself)
{
    Sandbox box;
    write_file(box.path("kelvaran.book"), read_file(EXAMPLE_BOOK));
    RunResult result = run_tool(box, {"export", "--format", "html"});
    ASSERT_EQ(result.exit_status, 0);
    const std::string &page = result.out;
    for (const char *fetches : {"src=", "href=", "url(", "@import", "https:", "fetch(",
                                "XMLHttpRequest", "<link", "<iframe", "<img"})
        EXPECT_EQ(page.find(fetches), std::string::npos) << fetches;
    // The one address in it names the SVG namespace, which is never fetched.
    std::size_t http = page.find("http:");
    EXPECT_EQ(page.substr(http, 26), "http://www.w3.org/2000/svg");
    EXPECT_EQ(page.find("http:", http + 1), std::string::npos);
    EXPECT_NE(page.find("default-src 'none'"), std::string::npos);
}

TEST(HtmlPage, AFileNameCannotCloseTheDataOrTheTitle)
{
    Sandbox box;
    std::string name = "<script><b>&\"\\.book";
    write_file(box.path(name), "e2e4\n!\n");
    RunResult result = run_tool(box, {"export", "--format", "html", name});
    ASSERT_EQ(result.exit_status, 0);
    EXPECT_NE(result.out.find("<title>&lt;script>&lt;b>&amp;\"\\.book</title>"), std::string::npos);
    EXPECT_NE(page_data(result.out)
                  .find("\"name\":\"\\u003cscript\\u003e\\u003cb\\u003e\\u0026\\\"\\\\.book\""),
              std::string::npos);
}

// The page's template marks where its title, style, script and data go: a
// file named like one fills only the title and the data, and the page
// holds each part once.
TEST(HtmlPage, AFileNamedLikeATemplateMarkIsOnlyItsName)
{
    for (const char *name : {"@DATA@.book", "@STYLE@.book", "@SCRIPT@.book", "@TITLE@.book"}) {
        SCOPED_TRACE(name);
        Sandbox box;
        write_file(box.path(name), "e2e4\n!\n");
        RunResult result = run_tool(box, {"export", "--format", "html", name});
        ASSERT_EQ(result.exit_status, 0);
        EXPECT_NE(result.out.find(std::string("<title>") + name + "</title>\n<style>\n/*"),
                  std::string::npos);
        EXPECT_NE(page_data(result.out).find(std::string("{\"name\":\"") + name + "\",\"tree\""),
                  std::string::npos);
        for (const char *part : {"<style>", "<script type=\"application/json\"", "const Rules ="})
            EXPECT_EQ(result.out.find(part, result.out.find(part) + 1), std::string::npos) << part;
    }
}

TEST(HtmlPage, OfAnImageNamesItsOpeningsByNumber)
{
    Sandbox box;
    write_file(box.path("kelvaran.book"), book);
    ASSERT_EQ(box.run({BOOKCONV_BINARY}).exit_status, 0);
    RunResult result = run_tool(box, {"export", "--format", "html", "--image"});
    EXPECT_EQ(result.exit_status, 1);
    std::string data = page_data(result.out);
    EXPECT_NE(data.find("\"name\":\"RevaZora.hex\""), std::string::npos);
    EXPECT_NE(data.find("\"lines\":[]"), std::string::npos);
    EXPECT_NE(data.find("\"findings\":[]"), std::string::npos);
}

TEST(HtmlPage, WritesAFileOnlyWhenItCan)
{
    Sandbox box;
    write_file(box.path("kelvaran.book"), book);
    // -o is export's for every format.
    for (const char *format : {"html", "pgn", "tree", "epd"}) {
        SCOPED_TRACE(format);
        RunResult out = run_tool(box, {"export", "--format", format});
        RunResult to_file = run_tool(box, {"export", "--format", format, "-o", "page.html"});
        EXPECT_EQ(to_file.exit_status, 1);
        EXPECT_EQ(to_file.out, "");
        EXPECT_EQ(to_file.err, out.err);
        EXPECT_EQ(read_file(box.path("page.html")), out.out);
    }

    // A book that cannot be read leaves the file as it was.
    write_file(box.path("page.html"), "kept\n");
    RunResult missing =
        run_tool(box, {"export", "--format", "html", "-o", "page.html", "missing.book"});
    EXPECT_EQ(missing.exit_status, 2);
    EXPECT_EQ(missing.err, "booktool: cannot read missing.book: No such file or directory\n");
    EXPECT_EQ(read_file(box.path("page.html")), "kept\n");
}

TEST(HtmlPage, UsageErrors)
{
    struct UsageCase {
        const char *name;
        std::vector<std::string> args;
        std::string err;
    };
    const UsageCase cases[] = {
        {"standard_input",
         {"export", "--format", "html", "-"},
         usage_error_of("export", "--format html reads a file, not standard input")},
        {"no_format",
         {"export"},
         usage_error_of("export", "needs --format pgn, tree, epd or html")},
        {"variations",
         {"export", "--format", "html", "--variations"},
         usage_error_of("export", "--variations is for --format pgn")},
    };
    for (const UsageCase &c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        write_file(box.path("kelvaran.book"), book);
        RunResult result = run_tool(box, c.args);
        EXPECT_EQ(result.exit_status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
    }
}

} // namespace
