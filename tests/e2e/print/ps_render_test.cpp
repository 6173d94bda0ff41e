// The golden PostScript files of the printing (ui/testdata/print), and a
// fresh conversion, rendered by Ghostscript (started with an argument
// vector): each page becomes a PNG whose ink lies on as many lines as the
// page has text lines, running across the page for portrait and up it for
// landscape, and Ghostscript's text output gives the lines back.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sys.h"
#include "ui/print.h"

namespace fs = std::filesystem;

namespace {

struct Ink {
  int width = 0, height = 0;
  std::vector<int> rows, cols;  // dark pixels per row and per column
  int left = 0, right = -1, top = 0, bottom = -1;
};

bool read_png(const fs::path &p, Ink &ink) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, p.c_str())) return false;
  img.format = PNG_FORMAT_GRAY;
  std::vector<unsigned char> px(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, px.data(), 0, nullptr)) return false;
  ink.width = static_cast<int>(img.width);
  ink.height = static_cast<int>(img.height);
  ink.rows.assign(static_cast<size_t>(ink.height), 0);
  ink.cols.assign(static_cast<size_t>(ink.width), 0);
  ink.left = ink.width;
  ink.top = ink.height;
  for (int y = 0; y < ink.height; ++y)
    for (int x = 0; x < ink.width; ++x)
      if (px[static_cast<size_t>(y) * static_cast<size_t>(ink.width) + static_cast<size_t>(x)] < 128) {
        ++ink.rows[static_cast<size_t>(y)];
        ++ink.cols[static_cast<size_t>(x)];
        ink.left = std::min(ink.left, x);
        ink.right = std::max(ink.right, x);
        ink.top = std::min(ink.top, y);
        ink.bottom = std::max(ink.bottom, y);
      }
  return true;
}

// Runs of inked rows (or columns); gaps narrower than `join` pixels lie
// inside one line (an underline below its letters). The thickest run goes
// to `thickest`.
int bands(const std::vector<int> &profile, int join, int &thickest) {
  int n = 0, gap = join, run = 0;
  thickest = 0;
  for (int v : profile) {
    if (v == 0) {
      ++gap;
      continue;
    }
    if (gap >= join) {
      ++n;
      run = 0;
    } else {
      run += gap;  // a narrow gap inside the line
    }
    thickest = std::max(thickest, ++run);
    gap = 0;
  }
  return n;
}

const char *gs() {
  static std::string path;
  if (path.empty())
    for (const char *dir : {"/usr/bin", "/usr/local/bin", "/bin"})
      if (fs::exists(fs::path(dir) / "gs")) path = (fs::path(dir) / "gs").string();
  return path.c_str();
}

struct Page {
  char orientation;  // 'P' or 'L'
  int lines;         // text lines with ink
};

struct Render : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    ASSERT_TRUE(*gs()) << "Ghostscript (gs) is not installed; .ci/run installs it";
    dir = fs::temp_directory_path() /
          ("psrender-" + std::to_string(psys_pid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // 144 dots an inch on letter paper: a page is 1224 x 1584 pixels.
  void check_pages(const fs::path &ps, const std::vector<Page> &pages) {
    std::string out = "-sOutputFile=" + (dir / "page%d.png").string();
    const char *argv[] = {gs(), "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pnggray", "-r144",
                          "-sPAPERSIZE=letter", "-dFIXEDMEDIA", out.c_str(), ps.c_str(), nullptr};
    std::string said;
    ASSERT_EQ(pp_run_capture(gs(), argv, said), 0) << said;
    for (size_t i = 0; i < pages.size(); ++i) {
      Ink ink;
      fs::path png = dir / ("page" + std::to_string(i + 1) + ".png");
      ASSERT_TRUE(read_png(png, ink)) << png;
      EXPECT_EQ(ink.width, 1224);
      EXPECT_EQ(ink.height, 1584);
      const Page &p = pages[i];
      // Line steps are 12 and 7 points: 24 and 14 pixels, the gaps between
      // lines at least 2. A line is far longer than it is thick.
      int thick = 0;
      if (p.orientation == 'P') {
        EXPECT_EQ(bands(ink.rows, 6, thick), p.lines) << ps << " page " << i + 1;
        EXPECT_GT(ink.right - ink.left, 3 * thick) << "lines run across the page";
      } else {
        EXPECT_EQ(bands(ink.cols, 2, thick), p.lines) << ps << " page " << i + 1;
        EXPECT_GT(ink.bottom - ink.top, 3 * thick) << "lines run up the page";
      }
    }
    EXPECT_FALSE(fs::exists(dir / ("page" + std::to_string(pages.size() + 1) + ".png"))) << "one page too many";
  }

  // The text Ghostscript finds: one entry per shown piece, "<page>" between
  // pages.
  std::vector<std::string> text_of(const fs::path &ps) {
    const char *argv[] = {gs(), "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=txtwrite", "-dTextFormat=0",
                          "-sOutputFile=-", ps.c_str(), nullptr};
    std::string xml;
    EXPECT_EQ(pp_run_capture(gs(), argv, xml), 0);
    std::vector<std::string> out;
    std::istringstream in(xml);
    std::string piece;
    for (std::string l; std::getline(in, l);) {
      if (l.rfind("<page", 0) == 0 && !out.empty()) out.push_back("<page>");
      if (l.rfind("</span>", 0) == 0) out.push_back(piece), piece.clear();
      size_t c = l.find(" c=\"");
      if (l.rfind("<char ", 0) == 0 && c != std::string::npos) {
        std::string v = l.substr(c + 4, l.rfind('"') - c - 4);
        for (auto [from, to] : {std::pair{"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&apos;", "'"}, {"&amp;", "&"}})
          for (size_t at; (at = v.find(from)) != std::string::npos;) v.replace(at, std::string(from).size(), to);
        piece += v;
      }
    }
    return out;
  }
};

fs::path golden(const char *name) { return fs::path(std::getenv("SUITE_SOURCE_DIR")) / "ui" / "testdata" / "print" / name; }

TEST_F(Render, TheGoldenFilesRenderAsTheirText) {
  std::string long90;
  for (int i = 0; i < 90; ++i) long90 += static_cast<char>('A' + i % 26);
  struct Case {
    const char *golden;
    std::vector<Page> pages;
    std::vector<std::string> text;
  } cases[] = {
      {"hello.psp", {{'P', 1}}, {"HELLO (X)"}},
      {"landscape.psp", {{'L', 5}}, {"FIRST LINE", "SECOND LINE", "THIRD LINE", long90, "FIFTH LINE"}},
      {"overprint.psp", {{'P', 3}}, {"BOLD WORD", "BOLD", "UNDERLINED", "__________", "PLAIN \\ TEXT"}},
      {"formfeed.psp", {{'P', 2}, {'P', 1}, {'P', 1}}, {"PAGE ONE", "STILL ONE", "<page>", "PAGE TWO", "<page>", "PAGE THREE"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.golden);
    check_pages(golden(c.golden), c.pages);
    EXPECT_EQ(text_of(golden(c.golden)), c.text);
    for (const auto &e : fs::directory_iterator(dir)) fs::remove(e.path());
  }
}

// A report of more lines than a page holds, converted here: two portrait
// pages of 63 and 7 lines.
TEST_F(Render, AConvertedReportFillsItsPages) {
  fs::path old = fs::current_path();
  fs::current_path(dir);
  std::string text;
  std::vector<std::string> want;
  for (int i = 1; i <= 70; ++i) {
    std::string line = "LINE " + std::to_string(i) + " OF THE REPORT";
    text.append(line).append("\r\n");
    if (i == 64) want.push_back("<page>");
    want.push_back(line);
  }
  std::ofstream("REPORT.PRN", std::ios::binary) << text;
  std::string ps;
  int r = prt_to_postscript("REPORT.PRN", 0, ps);
  fs::current_path(old);
  ASSERT_EQ(r, PRT_DONE);
  fs::path file = dir / ps;
  EXPECT_EQ(text_of(file), want);
  check_pages(file, {{'P', 63}, {'P', 7}});
}

}  // namespace
