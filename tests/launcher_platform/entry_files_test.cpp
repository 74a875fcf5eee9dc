// The launcher run's small files: launcher-window.ini and the netplay launch
// record with its status line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "launcher/launcher_entry_files.h"
#include "support/test_files.h"

namespace {

// Zero stands for refused text, which works because real sizes start at 200. Both ends of the
// range are inclusive: 200 and 16384 pass, 199 and 16385 do not. White space around the number and
// a leading plus are accepted, but one stray letter refuses the whole text, so "1200x" gives 0 and
// not 1200.
TEST(LauncherWindowFile, Dimensions) {
  struct Case {
    const char *text;
    int value;
  } cases[] = {{"1200", 1200}, {"  640\r\n", 640}, {"\t200 \t", 200}, {"16384\n", 16384}, {"199", 0},
               {"16385", 0},   {"1200x", 0},       {"", 0},             {"abc", 0},        {"99999999999999999999", 0},
               {"-300", 0},    {"+300", 300}};
  for (const Case &c : cases)
    EXPECT_EQ(launcher_window_dimension(c.text), c.value) << '"' << c.text << '"';
  EXPECT_EQ(launcher_window_dimension(nullptr), 0);
}

TEST(LauncherWindowFile, PathBesideTheConfiguration) {
  EXPECT_EQ(launcher_window_file_path("cfg/sub/config.ini"), "cfg/sub/launcher-window.ini");
  EXPECT_EQ(launcher_window_file_path("config.ini"), "launcher-window.ini");
  // The cut is made after the last separator of either kind, and the separators before it stay as
  // written. Here that is the backslash after c; in the next case it is the slash after c.
  EXPECT_EQ(launcher_window_file_path("a\\b/c\\config.ini"), "a\\b/c\\launcher-window.ini");
  EXPECT_EQ(launcher_window_file_path("a/b\\c/config.ini"), "a/b\\c/launcher-window.ini");
  EXPECT_EQ(launcher_window_file_path(""), "");
  EXPECT_EQ(launcher_window_file_path(nullptr), "");
  std::string dir(1003, 'd');  // 1003 + "/" + 21 > 1024
  EXPECT_EQ(launcher_window_file_path((dir + "/config.ini").c_str()), "");
  // With one directory character fewer the result fits: 1002 + 1 + 19 gives a path of 1022
  // characters. A path that does not fit comes back empty, not shortened, so no other file gets
  // named.
  EXPECT_EQ(launcher_window_file_path((dir.substr(1) + "/config.ini").c_str()), dir.substr(1) + "/launcher-window.ini");
}

TEST(LauncherWindowFile, ReadFallsBackAndWriteKeepsSizesInRange) {
  TempDir tmp("launcher_winfile");
  std::string path = tmp.path + "/launcher-window.ini";
  int w = 0, h = 0;
  launcher_window_file_read(path, &w, &h);  // missing
  EXPECT_EQ(w, 1100);
  EXPECT_EQ(h, 880);
  // The two sizes stand or fall together: one that is missing or out of range discards the good
  // one too, giving 1100 by 880. Order is free, other keys are skipped, and the last of two equal
  // keys wins, so 800 then 900 reads as 900. A blank before a key makes it unknown.
  struct Case {
    const char *text;
    int w, h;
  } cases[] = {
      {"logical_width=1200\nlogical_height=900\n", 1200, 900},
      {"# c\nlogical_height=700\nother=1\nlogical_width=800\nlogical_width=900\n", 900, 700},
      {"logical_width=199\nlogical_height=900\n", 1100, 880},
      {"logical_width=1200x\nlogical_height=900\n", 1100, 880},
      {"logical_width=1200\n", 1100, 880},
      {" logical_width=1200\nlogical_height=900\n", 1100, 880},
      // Read in a 256-byte buffer: the rest of a longer line is a line of its own.
      {"#xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxlogical_width=640\nlogical_height=480\n",
       640, 480},
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(write_text_file(path, c.text));
    // w and h still hold the previous case's sizes, so a fallback case after 900 by 700 also shows
    // that the defaults are really written to the outputs.
    launcher_window_file_read(path, &w, &h);
    EXPECT_EQ(w, c.w) << c.text;
    EXPECT_EQ(h, c.h) << c.text;
  }
  ASSERT_TRUE(launcher_window_file_write(path, 1024, 768));
  EXPECT_EQ(read_text_file(path), "# Launcher dimensions in logical UI units.\nlogical_width=1024\nlogical_height=768\n");
  EXPECT_FALSE(launcher_window_file_write(path, 150, 768));  // a window closed that small is not kept
  EXPECT_FALSE(launcher_window_file_write(path, 1024, 20000));
  EXPECT_FALSE(launcher_window_file_write("", 1024, 768));
  // Reading 1024 by 768 back shows that the refused writes left the earlier file as it was.
  launcher_window_file_read(path, &w, &h);
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(h, 768);
}

TEST(LauncherLaunchRecord, SizeLimitsAndStatusLines) {
  TempDir tmp("launcher_record");
  std::string rec = tmp.path + "/rec", text, msg;
  EXPECT_FALSE(launcher_read_launch_record(rec, &text, &msg));
  EXPECT_EQ(msg, "cannot read the launch record " + rec);
  ASSERT_TRUE(write_text_file(rec, ""));
  EXPECT_FALSE(launcher_read_launch_record(rec, &text, &msg));
  EXPECT_EQ(msg, "the launch record " + rec + " is empty or too large");
  // 4194304 bytes is 4 MiB, the largest record accepted; the write below adds a single byte to
  // cross the limit.
  std::string big(4194304, 'r');
  ASSERT_TRUE(write_text_file(rec, big));
  ASSERT_TRUE(launcher_read_launch_record(rec, &text, &msg)) << msg;
  EXPECT_EQ(text.size(), big.size());
  ASSERT_TRUE(write_text_file(rec, big + "r"));
  EXPECT_FALSE(launcher_read_launch_record(rec, &text, &msg));
  EXPECT_EQ(msg, "the launch record " + rec + " is empty or too large");
  EXPECT_FALSE(launcher_read_launch_record(tmp.path, &text, &msg));  // a folder

  EXPECT_EQ(launcher_netplay_status_line(true, "ignored"), "{\"ok\":true}\n");
  EXPECT_EQ(launcher_netplay_status_line(true, "").size(), 12u);
  // Quotes and backslashes are escaped, while the tab and the newline become blanks, so the reason
  // cannot break the status out of its single line.
  EXPECT_EQ(launcher_netplay_status_line(false, "say \"no\"\\\tnow\n"),
            "{\"ok\":false,\"why\":\"say \\\"no\\\"\\\\ now \"}\n");
  // The status is replaced whole, never rewritten in place: a second name
  // for the old file still reads the old line.
  ASSERT_TRUE(write_text_file(rec + ".status", "{\"ok\":true}\n"));
  // A hard link gives the same file a second name, so writing in place would show through .old as
  // well.
  ASSERT_EQ(link((rec + ".status").c_str(), (rec + ".old").c_str()), 0);
  launcher_netplay_status_write(rec, false, "bad");
  EXPECT_EQ(read_text_file(rec + ".status"), "{\"ok\":false,\"why\":\"bad\"}\n");
  EXPECT_EQ(read_text_file(rec + ".old"), "{\"ok\":true}\n");
  EXPECT_FALSE(file_exists(rec + ".status.tmp"));
  launcher_netplay_status_write(tmp.path + "/no/such/rec", true, "");  // cannot be opened: nothing
  EXPECT_FALSE(file_exists(tmp.path + "/no/such/rec.status"));
}

}  // namespace
