/*
 * Drives the text-file globals through writing, reading and failing. NAME_ASCII picks the file,
 * open, add, next and close act on it, ASCII.RECORD carries each line, and ERRORCODE() and ERROR()
 * report each step. Written records end in CRLF and lose their trailing blanks, while reads accept
 * either CRLF or LF. A write the disk refuses shows up at flush and is still reported at close.
 */
#include "host/runtime/text_file.h"

#include <gtest/gtest.h>

#include "host/base/error_state.h"
#include "tests/temp_office.h"

namespace host {
namespace {

using TextFileTest = testing_support::TempOffice;

TEST_F(TextFileTest, WritesCrlfWindows1252AndReadsBothLineEnds) {
  NAME_ASCII = "sub\\out.txt";  // a missing folder: the open fails with the system's reason
  FICHIER_ASCII.open();
  EXPECT_EQ(ERRORCODE(), kFileNotFound);
  EXPECT_NE(ERROR().find("out.txt"), std::string::npos);
  EXPECT_NE(ERROR().find("No such file or directory"), std::string::npos);

  NAME_ASCII = "out.txt";
  FICHIER_ASCII.open();
  ASSERT_EQ(ERRORCODE(), 0);
  ASCII.RECORD = "E;20100604;012";
  FICHIER_ASCII.add();
  ASCII.RECORD = "R;CB ;0000005000 \xE9t\xE9   ";
  FICHIER_ASCII.add();
  FICHIER_ASCII.close();
  ASSERT_EQ(ERRORCODE(), 0);
  // The trailing blanks of the second record are dropped, and each \xE9 byte is written unchanged
  // as one byte.
  EXPECT_EQ(read_file("out.txt"), "E;20100604;012\r\nR;CB ;0000005000 \xE9t\xE9\r\n");

  std::ofstream("mixed.txt", std::ios::binary) << "one\r\ntwo\nthree";
  NAME_ASCII = "mixed.txt";
  FICHIER_ASCII.open();
  // 14 is the file's size: 5 bytes for one plus CRLF, 4 for two plus LF, and 5 for three with no
  // line end. The same per-line counts come back from last_read_bytes below.
  EXPECT_EQ(FICHIER_ASCII.bytes(), 14);
  std::vector<std::string> lines;
  std::vector<int64_t> sizes;
  for (FICHIER_ASCII.next(); ERRORCODE() == 0; FICHIER_ASCII.next()) {
    lines.emplace_back(ASCII.RECORD.clipped());
    sizes.push_back(FICHIER_ASCII.last_read_bytes());
  }
  EXPECT_EQ(ERRORCODE(), kRecordNotAvailable);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(sizes, (std::vector<int64_t>{5, 4, 5}));
  FICHIER_ASCII.remove();
  EXPECT_FALSE(std::filesystem::exists("mixed.txt"));
}

TEST_F(TextFileTest, AWriteTheDiskRefusesIsReportedNotLost) {
  NAME_ASCII = "/dev/full";  // every write fails with "No space left on device"
  FICHIER_ASCII.open();
  ASSERT_EQ(ERRORCODE(), 0);
  ASCII.RECORD = "E;20100604;012";
  FICHIER_ASCII.add();  // buffered: the failure shows when the line reaches the disk
  FICHIER_ASCII.flush();
  EXPECT_EQ(ERRORCODE(), kFileSystemError);
  EXPECT_NE(ERROR().find("No space left on device"), std::string::npos);
  FICHIER_ASCII.close();
  EXPECT_EQ(ERRORCODE(), kFileSystemError);
}

}  // namespace
}  // namespace host
