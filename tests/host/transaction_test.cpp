/*
 * Checks the record store's transactions on the BANK file. Records added before commit stay, and
 * records added before rollback go. A stream groups its writes until flush. begin_transaction
 * gives up with kFileLocked once its wait runs out while another process holds the store for
 * writing.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "host/base/error_state.h"
#include "host/store/record_store.h"
#include "host/store/records.h"
#include "tests/other_workstation.h"
#include "tests/temp_office.h"

namespace host {
namespace {

class Transactions : public testing_support::TempOffice {
 protected:
  void add_bank(int32_t no_ent) {
    BANK.clear();
    BAN.NO_ENT = no_ent;
    BANK.add();
  }
};

TEST_F(Transactions, CommitKeepsAndRollbackTakesBack) {
  BANK.open();
  RecordStore* db = RecordStore::get();
  ASSERT_TRUE(db->begin_transaction(10));
  add_bank(1);
  ASSERT_TRUE(db->commit());
  ASSERT_TRUE(db->begin_transaction(10));
  add_bank(2);
  add_bank(3);
  EXPECT_EQ(BANK.records(), 3);
  ASSERT_TRUE(db->rollback());
  EXPECT_EQ(BANK.records(), 1);
  // The rollback ended the transaction, so a commit has nothing to end and fails with
  // kNoTransaction.
  EXPECT_FALSE(db->commit());
  EXPECT_EQ(ERRORCODE(), kNoTransaction);
}

TEST_F(Transactions, StreamsGroupWritesAndAreDurableAtFlush) {
  BANK.open();
  BANK.stream();
  for (int i = 0; i < 100; ++i) add_bank(i);
  BANK.flush();
  RecordStore::close();  // another connection sees everything
  BANK.open();
  EXPECT_EQ(BANK.records(), 100);
}

TEST_F(Transactions, StartFailsAfterTheTimeOutWhileAnotherProcessWrites) {
  BANK.open();
  testing_support::OtherWorkstation other;
  ASSERT_TRUE(other.hold_for_writing());
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(RecordStore::get()->begin_transaction(1));
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(ERRORCODE(), kFileLocked);
  // The argument 1 is checked as a wait of about one second: at least 900 ms and less than 5 s.
  EXPECT_GE(waited, std::chrono::milliseconds(900));
  EXPECT_LT(waited, std::chrono::seconds(5));
  other.release();
  EXPECT_TRUE(RecordStore::get()->begin_transaction(1));
  EXPECT_TRUE(RecordStore::get()->commit());
}

}  // namespace
}  // namespace host
