#include <gtest/gtest.h>

#include <vector>

#include "host/base/error_state.h"
#include "host/store/records.h"
#include "tests/other_workstation.h"
#include "tests/temp_office.h"

namespace host {
namespace {

class RecordStore : public testing_support::TempOffice {
 protected:
  void add_day(uint32_t no, int32_t date, uint16_t store, uint8_t etat = 2) {
    ENTVTE.clear();
    EV.NO_ENT = no;
    EV.DATE_ENT = date;
    EV.CODE_MAG = store;
    EV.ETAT = etat;
    ENTVTE.add();
    ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  }
  // NO_ENT of every record the walk reads until it ends.
  std::vector<uint32_t> walk(bool backward = false) {
    std::vector<uint32_t> seen;
    for (backward ? ENTVTE.previous() : ENTVTE.next(); ERRORCODE() == 0; backward ? ENTVTE.previous() : ENTVTE.next())
      seen.push_back(EV.NO_ENT);
    EXPECT_EQ(ERRORCODE(), kRecordNotAvailable);
    return seen;
  }
  void SetUp() override {
    TempOffice::SetUp();
    ENTVTE.open();
    add_day(1, 100, 12);
    add_day(2, 101, 5);
    add_day(3, 100, 5);
    add_day(4, 102, 12);
    add_day(5, 101, 12);
  }
};

TEST(RecordSchema, KeysAreDeclaredAndFoundByName) {
  const FileSchema& s = ENTVTE.schema();
  const KeyDef& k = EV_K_DATE_MAG.def();
  EXPECT_STREQ(k.name, "K_DATE_MAG");
  ASSERT_EQ(k.parts.size(), 2u);
  EXPECT_STREQ(s.fields[k.parts[0].field].name, "DATE_ENT");
  EXPECT_TRUE(k.parts[0].descending);
  EXPECT_STREQ(s.fields[k.parts[1].field].name, "CODE_MAG");
  EXPECT_EQ(s.key_index("k_mag_date"), EV_K_MAG_DATE.index());  // names without regard to case
  EXPECT_EQ(s.key_index("K_NONE"), -1);
  // A key that names no field is a fault of the declarations: the program stops.
  EXPECT_DEATH(FileSchema("X", "X", "X", 4, {}, {{"K_A", {{"NOPE"}}}}), "names no field NOPE");
}

TEST_F(RecordStore, WalksEveryKeyInItsOrder) {
  ENTVTE.set(EV_K_DATE_MAG);  // most recent day first, then store ascending
  EXPECT_EQ(walk(), (std::vector<uint32_t>{4, 2, 5, 3, 1}));
  ENTVTE.set(EV_K_MAG_DATE);
  EXPECT_EQ(walk(), (std::vector<uint32_t>{3, 2, 1, 5, 4}));
  ENTVTE.set(EV_K_NO_ENT);
  EXPECT_EQ(walk(), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
  ENTVTE.set(EV_K_DATE_MAG);
  EXPECT_EQ(walk(true), (std::vector<uint32_t>{1, 3, 5, 2, 4}));
  ENTVTE.set();  // record order
  EXPECT_EQ(walk(), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
}

TEST_F(RecordStore, SetFromKeyValuesFollowsTheKeysOwnOrder) {
  EV.DATE_ENT = 101;
  EV.CODE_MAG = 0;
  ENTVTE.set_from(EV_K_DATE_MAG);  // from 101 towards earlier days
  EXPECT_EQ(walk(), (std::vector<uint32_t>{2, 5, 3, 1}));
  EV.DATE_ENT = 101;
  EV.CODE_MAG = 6;
  ENTVTE.set_from(EV_K_DATE_MAG);
  EXPECT_EQ(walk(), (std::vector<uint32_t>{5, 3, 1}));
  EV.CODE_MAG = 12;
  EV.DATE_ENT = 0;
  ENTVTE.set_from(EV_K_MAG_DATE);
  EXPECT_EQ(walk(), (std::vector<uint32_t>{1, 5, 4}));
}

TEST_F(RecordStore, DuplicatesComeInRecordOrder) {
  DEBIT.open();
  for (uint32_t n : {7u, 8u, 9u}) {
    DEBIT.clear();
    DEB.NO_ENT = 1;
    DEB.CAISSE = 1;
    DEB.NO_TICKET = 3;  // the same key three times
    DEB.NO_DEBIT = n;
    DEBIT.add();
  }
  DEB.NO_ENT = 1;
  DEB.CAISSE = 0;
  DEB.NO_TICKET = 0;
  DEBIT.set_from(DEB_K_ENT_CAI_DEB);
  std::vector<uint32_t> seen;
  for (DEBIT.next(); ERRORCODE() == 0; DEBIT.next()) seen.push_back(DEB.NO_DEBIT);
  EXPECT_EQ(seen, (std::vector<uint32_t>{7, 8, 9}));
}

TEST_F(RecordStore, GetAndItsErrors) {
  EV.NO_ENT = 3;
  ENTVTE.get(EV_K_NO_ENT);
  ASSERT_EQ(ERRORCODE(), 0);
  EXPECT_EQ(EV.DATE_ENT, 100);
  EXPECT_EQ(EV.CODE_MAG, 5);
  EV.NO_ENT = 99;
  ENTVTE.get(EV_K_NO_ENT);
  EXPECT_EQ(ERRORCODE(), kRecordNotFound);
  EXPECT_EQ(ERROR(), "Record Not Found");
  EV.NO_ENT = 3;  // unique key
  ENTVTE.add();
  EXPECT_EQ(ERRORCODE(), kDuplicateKey);
  MEMBRE.close();
  MEM.NO_CLIENT = 1;
  MEMBRE.get(MEM_K_CLIENT_MEMBRE);
  EXPECT_EQ(ERRORCODE(), kFileNotOpen);
}

TEST_F(RecordStore, PutAndDeleteTheCurrentRecord) {
  ENTVTE.close();
  ENTVTE.open();
  ENTVTE.put();  // nothing read yet
  EXPECT_EQ(ERRORCODE(), kRecordNotAvailable);
  EV.NO_ENT = 2;
  ENTVTE.get(EV_K_NO_ENT);
  EV.ETAT = 1;
  ENTVTE.put();
  ASSERT_EQ(ERRORCODE(), 0);
  EV.NO_ENT = 4;
  ENTVTE.get(EV_K_NO_ENT);
  ENTVTE.del();
  ASSERT_EQ(ERRORCODE(), 0);
  EXPECT_EQ(ENTVTE.records(), 4);
  EXPECT_EQ(ENTVTE.bytes(), 4 * 43);  // 4 + 1 + 2 + 32 + 4 bytes a record
  EV.NO_ENT = 2;
  ENTVTE.get(EV_K_NO_ENT);
  EXPECT_EQ(EV.ETAT, 1);
}

TEST_F(RecordStore, SettingAWalkAgainStartsItAgain) {
  // Peek at the first record of store 12, look something else up, then walk them all.
  auto from_store_12 = [] {
    EV.CODE_MAG = 12;
    EV.DATE_ENT = 0;
    ENTVTE.set_from(EV_K_MAG_DATE);
  };
  from_store_12();
  ENTVTE.next();
  ASSERT_EQ(EV.NO_ENT, 1u);
  EV.NO_ENT = 3;
  ENTVTE.get(EV_K_NO_ENT);
  from_store_12();
  EXPECT_EQ(walk(), (std::vector<uint32_t>{1, 5, 4}));
  // Set twice without a read; set again after two reads; after a write in between.
  from_store_12();
  from_store_12();
  EXPECT_EQ(walk(), (std::vector<uint32_t>{1, 5, 4}));
  from_store_12();
  ENTVTE.next();
  ENTVTE.next();
  from_store_12();
  EXPECT_EQ(walk(), (std::vector<uint32_t>{1, 5, 4}));
  from_store_12();
  ENTVTE.next();
  add_day(6, 50, 12);
  from_store_12();
  EXPECT_EQ(walk(), (std::vector<uint32_t>{6, 1, 5, 4}));
  // Other key values start elsewhere.
  from_store_12();
  ENTVTE.next();
  EV.CODE_MAG = 12;
  EV.DATE_ENT = 101;
  ENTVTE.set_from(EV_K_MAG_DATE);
  EXPECT_EQ(walk(), (std::vector<uint32_t>{5, 4}));
}

TEST_F(RecordStore, AWalkSeesWritesMadeDuringIt) {
  ENTVTE.set(EV_K_NO_ENT);
  ENTVTE.next();
  ENTVTE.next();
  ASSERT_EQ(EV.NO_ENT, 2u);
  add_day(6, 90, 1);  // after the walk's position: seen
  EV.NO_ENT = 5;
  ENTVTE.get(EV_K_NO_ENT);
  ENTVTE.del();  // deleted before it is reached: not seen
  EXPECT_EQ(walk(), (std::vector<uint32_t>{3, 4, 6}));
}

// Inside a transaction a server may answer walks and lookups from what it read before:
// the answers must be those read afresh, follow the transaction's own writes, and forget
// the writes taken back.
TEST_F(RecordStore, ReadsInsideATransactionAreThoseOfTheRecordsAsTheyAre) {
  struct From {
    const Key* key;
    uint32_t no_ent;
    int32_t date;
    uint16_t store;
  };
  const std::vector<From> starts = {
      {&EV_K_NO_ENT, 1, 0, 0},     {&EV_K_NO_ENT, 2, 0, 0},      {&EV_K_NO_ENT, 4, 0, 0},
      {&EV_K_NO_ENT, 3, 0, 0},     {&EV_K_NO_ENT, 9, 0, 0},      {&EV_K_NO_ENT, 5, 0, 0},
      {&EV_K_DATE_MAG, 0, 102, 0}, {&EV_K_DATE_MAG, 0, 101, 6},  {&EV_K_DATE_MAG, 0, 100, 5},
      {&EV_K_DATE_MAG, 0, 101, 0}, {&EV_K_DATE_MAG, 0, 99, 0},   {&EV_K_MAG_DATE, 0, 101, 5},
      {&EV_K_MAG_DATE, 0, 0, 12},  {&EV_K_MAG_DATE, 0, 102, 12}, {&EV_K_MAG_DATE, 0, 100, 5},
  };
  auto walks = [&] {
    std::vector<std::vector<uint32_t>> all;
    for (const From& f : starts) {
      ENTVTE.clear();
      EV.NO_ENT = f.no_ent;
      EV.DATE_ENT = f.date;
      EV.CODE_MAG = f.store;
      ENTVTE.set_from(*f.key);
      all.push_back(walk());
      EV.NO_ENT = f.no_ent;
      ENTVTE.get(EV_K_NO_ENT);
      all.push_back({ERRORCODE() == 0 ? EV.NO_ENT : 0});
    }
    return all;
  };
  const auto afresh = walks();
  ASSERT_TRUE(host::RecordStore::get()->begin_transaction(1));
  EXPECT_EQ(walks(), afresh);
  EXPECT_EQ(walks(), afresh);  // again, from what was read
  add_day(9, 101, 7);
  EV.NO_ENT = 3;
  ENTVTE.get(EV_K_NO_ENT);
  ENTVTE.del();
  auto changed = walks();
  EXPECT_NE(changed, afresh);
  ASSERT_TRUE(host::RecordStore::get()->rollback());
  EXPECT_EQ(walks(), afresh);
  ASSERT_TRUE(host::RecordStore::get()->begin_transaction(1));
  add_day(9, 101, 7);
  EV.NO_ENT = 3;
  ENTVTE.get(EV_K_NO_ENT);
  ENTVTE.del();
  EXPECT_EQ(walks(), changed);  // as read outside the transaction's reads kept before
  ASSERT_TRUE(host::RecordStore::get()->commit());
  EXPECT_EQ(walks(), changed);
}

// Walks that move forward through many records a few at a time, as the lines of one
// ticket then of the next are read, and walks that go back: inside a transaction they
// read what they read outside it.
TEST_F(RecordStore, ShortWalksInsideATransactionReadWhatTheyReadOutside) {
  for (uint32_t no = 10; no < 300; ++no) add_day(no, 200 + int32_t(no % 7), uint16_t(no % 3));
  auto short_walks = [&](const Key& key, bool backward) {
    std::vector<uint32_t> seen;
    for (uint32_t no = 8; no < 304; no += (no % 5 == 0 ? 1 : 3)) {
      uint32_t from = no % 11 == 0 ? no / 2 : no;  // now and then a step back
      ENTVTE.clear();
      EV.NO_ENT = from;
      EV.DATE_ENT = 200 + int32_t(from % 9);
      EV.CODE_MAG = uint16_t(from % 4);
      ENTVTE.set_from(key);
      for (int i = 0; i < 4 && ERRORCODE() == 0; ++i) {
        backward ? ENTVTE.previous() : ENTVTE.next();
        seen.push_back(ERRORCODE() == 0 ? EV.NO_ENT : 0);
      }
    }
    return seen;
  };
  for (const Key* key : {&EV_K_NO_ENT, &EV_K_DATE_MAG, &EV_K_MAG_DATE}) {
    for (bool backward : {false, true}) {
      const auto afresh = short_walks(*key, backward);
      ASSERT_TRUE(host::RecordStore::get()->begin_transaction(1));
      EXPECT_EQ(short_walks(*key, backward), afresh) << key->def().name << (backward ? " backward" : "");
      EXPECT_EQ(short_walks(*key, backward), afresh) << key->def().name << (backward ? " backward" : "");
      ASSERT_TRUE(host::RecordStore::get()->commit());
    }
  }
}

// Inside a transaction a server may hold the records added and send them later, and
// answer lookups from the records it holds: every read must still see the records as
// they are, in the order they were added, and a duplicate unique key must be refused by
// the add that makes it. A table larger than what a server reads whole is looked up a
// range at a time.
TEST_F(RecordStore, AddsInsideATransactionAreSeenAndCheckedAtOnce) {
  for (bool large : {false, true}) {
    SCOPED_TRACE(large ? "large table" : "small table");
    const uint32_t b = large ? 100000 : 0;  // numbers and days of their own each time
    const int32_t d = large ? 1000 : 0;
    ASSERT_TRUE(host::RecordStore::get()->begin_transaction(1));
    if (large)
      for (uint32_t no = b + 200; no < b + 2400; ++no) add_day(no, 300 + int32_t(no % 50), 1);
    add_day(b + 100, d + 150, 9);
    ASSERT_TRUE(host::RecordStore::get()->commit());
    const int64_t before = ENTVTE.records();

    ASSERT_TRUE(host::RecordStore::get()->begin_transaction(1));
    add_day(b + 5000, d + 150, 9);
    add_day(b + 50, d + 150, 9);  // a number below those stored: the server checks it at once
    add_day(b + 5001, d + 150, 9);
    add_day(b + 5002, d + 151, 9);
    ENTVTE.clear();
    EV.NO_ENT = b + 5001;
    EV.DATE_ENT = d + 160;
    ENTVTE.add();
    EXPECT_EQ(ERRORCODE(), kDuplicateKey);
    EXPECT_EQ(ERROR(), "Creates Duplicate Key");
    EXPECT_EQ(ENTVTE.records(), before + 4);

    // Lookups, by each key, of the records just added.
    EV.DATE_ENT = d + 150;
    EV.CODE_MAG = 9;
    ENTVTE.get(EV_K_DATE_MAG);
    ASSERT_EQ(ERRORCODE(), 0);
    EXPECT_EQ(EV.NO_ENT, b + 100);  // the first added of equal keys
    EV.NO_ENT = b + 5002;
    ENTVTE.get(EV_K_NO_ENT);
    ASSERT_EQ(ERRORCODE(), 0);
    EXPECT_EQ(EV.DATE_ENT, d + 151);

    // A record added in the transaction rewritten, then deleted; a rewrite that would
    // duplicate a unique key is refused.
    EV.LIBELLE = "corrig\xE9";
    EV.CODE_MAG = 8;
    ENTVTE.put();
    ASSERT_EQ(ERRORCODE(), 0) << ERROR();
    EV.NO_ENT = b + 5000;
    ENTVTE.put();
    EXPECT_EQ(ERRORCODE(), kDuplicateKey);
    ENTVTE.clear();
    EV.DATE_ENT = d + 151;
    EV.CODE_MAG = 8;
    ENTVTE.get(EV_K_DATE_MAG);
    ASSERT_EQ(ERRORCODE(), 0);
    EXPECT_EQ(EV.NO_ENT, b + 5002);
    EXPECT_EQ(EV.LIBELLE, "corrig\xE9");
    Position pos = ENTVTE.position(EV_K_NO_ENT);
    ENTVTE.clear();
    ENTVTE.reget(pos);
    EXPECT_EQ(EV.CODE_MAG, 8);
    EV.NO_ENT = b + 5001;
    ENTVTE.get(EV_K_NO_ENT);
    ENTVTE.del();
    ASSERT_EQ(ERRORCODE(), 0);
    ENTVTE.get(EV_K_NO_ENT);
    EXPECT_EQ(ERRORCODE(), kRecordNotFound);

    // Equal keys in the order they were added, whichever way each add went.
    ENTVTE.clear();
    EV.DATE_ENT = d + 150;
    EV.CODE_MAG = 9;
    ENTVTE.set_from(EV_K_DATE_MAG);
    std::vector<uint32_t> day;
    for (ENTVTE.next(); ERRORCODE() == 0 && EV.DATE_ENT == d + 150 && EV.CODE_MAG == 9; ENTVTE.next())
      day.push_back(EV.NO_ENT);
    EXPECT_EQ(day, (std::vector<uint32_t>{b + 100, b + 5000, b + 50}));
    EXPECT_EQ(ENTVTE.records(), before + 3);

    ASSERT_TRUE(host::RecordStore::get()->rollback());
    EXPECT_EQ(ENTVTE.records(), before);
    EV.NO_ENT = b + 5000;
    ENTVTE.get(EV_K_NO_ENT);
    EXPECT_EQ(ERRORCODE(), kRecordNotFound);

    // Committed, they are there for the next connection.
    ASSERT_TRUE(host::RecordStore::get()->begin_transaction(1));
    add_day(b + 6000, d + 170, 9);
    add_day(b + 60, d + 170, 9);
    add_day(b + 6001, d + 170, 9);
    ASSERT_TRUE(host::RecordStore::get()->commit());
    ENTVTE.close();
    host::RecordStore::close();
    ENTVTE.open();
    ENTVTE.clear();
    EV.DATE_ENT = d + 170;
    EV.CODE_MAG = 9;
    ENTVTE.set_from(EV_K_DATE_MAG);
    day.clear();
    for (ENTVTE.next(); ERRORCODE() == 0 && EV.DATE_ENT == d + 170; ENTVTE.next()) day.push_back(EV.NO_ENT);
    EXPECT_EQ(day, (std::vector<uint32_t>{b + 6000, b + 60, b + 6001}));
  }
}

// Walks inside a transaction among records added in it past every stored one (a server
// answers them from the records it added): every key in its order, equal keys in the order
// they were added, rewrites and deletes followed, and the walk goes on after the commit.
TEST_F(RecordStore, WalksAmongRecordsAddedPastTheStoredOnes) {
  auto walk_from = [this](const Key& key, uint32_t no, uint16_t store) {
    ENTVTE.clear();
    EV.NO_ENT = no;
    EV.CODE_MAG = store;
    ENTVTE.set_from(key);
    return walk();
  };
  ASSERT_TRUE(host::RecordStore::get()->begin_transaction(1));
  add_day(10, 130, 20);
  add_day(11, 120, 21);
  add_day(12, 110, 20);
  add_day(13, 110, 20);  // the same store and day as 12
  EXPECT_EQ(walk_from(EV_K_NO_ENT, 11, 0), (std::vector<uint32_t>{11, 12, 13}));
  EXPECT_EQ(walk_from(EV_K_NO_ENT, 4, 0), (std::vector<uint32_t>{4, 5, 10, 11, 12, 13}));
  EXPECT_EQ(walk_from(EV_K_MAG_DATE, 0, 20), (std::vector<uint32_t>{12, 13, 10, 11}));

  // A rewrite that moves a record to another store, a delete, and adds after the walks.
  EV.NO_ENT = 11;
  ENTVTE.get(EV_K_NO_ENT);
  ASSERT_EQ(ERRORCODE(), 0);
  EV.CODE_MAG = 20;
  ENTVTE.put();
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  EV.NO_ENT = 12;
  ENTVTE.get(EV_K_NO_ENT);
  ENTVTE.del();
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  add_day(14, 110, 20);
  add_day(15, 100, 22);
  EXPECT_EQ(walk_from(EV_K_MAG_DATE, 0, 20), (std::vector<uint32_t>{13, 14, 11, 10, 15}));
  EXPECT_EQ(walk_from(EV_K_MAG_DATE, 0, 21), (std::vector<uint32_t>{15}));
  EXPECT_EQ(walk_from(EV_K_NO_ENT, 12, 0), (std::vector<uint32_t>{13, 14, 15}));

  // A walk begun in the transaction and finished after its commit.
  ENTVTE.clear();
  EV.NO_ENT = 13;
  ENTVTE.set_from(EV_K_NO_ENT);
  ENTVTE.next();
  ASSERT_EQ(EV.NO_ENT, 13u);
  ASSERT_TRUE(host::RecordStore::get()->commit());
  EXPECT_EQ(walk(), (std::vector<uint32_t>{14, 15}));
  EXPECT_EQ(walk_from(EV_K_NO_ENT, 0, 0), (std::vector<uint32_t>{1, 2, 3, 4, 5, 10, 11, 13, 14, 15}));
}

// Walks among many records just added in a transaction stay right past the number of them
// a server keeps at hand (past it, it asks itself for them).
TEST_F(RecordStore, WalksAmongManyRecordsAddedInATransaction) {
  ASSERT_TRUE(host::RecordStore::get()->begin_transaction(1));
  add_day(10, 130, 20);
  add_day(11, 120, 21);
  const uint32_t many = 120000;
  for (uint32_t no = 1000; no < 1000 + many; ++no) add_day(no, 140, 30);
  ENTVTE.clear();
  EV.NO_ENT = 11;
  ENTVTE.set_from(EV_K_NO_ENT);
  std::vector<uint32_t> seen;
  for (ENTVTE.next(); ERRORCODE() == 0 && seen.size() < 3; ENTVTE.next()) seen.push_back(EV.NO_ENT);
  EXPECT_EQ(seen, (std::vector<uint32_t>{11, 1000, 1001}));
  EV.NO_ENT = 1000 + many - 2;
  ENTVTE.set_from(EV_K_NO_ENT);
  seen.clear();
  for (ENTVTE.next(); ERRORCODE() == 0; ENTVTE.next()) seen.push_back(EV.NO_ENT);
  EXPECT_EQ(seen, (std::vector<uint32_t>{1000 + many - 2, 1000 + many - 1}));
  EXPECT_EQ(ENTVTE.records(), 7 + int64_t(many));
  ASSERT_TRUE(host::RecordStore::get()->rollback());
}

// On a server, the rows added in a transaction go out in batches while the work goes on;
// a batch the server refuses (here: a column an administrator narrowed) fails the
// transaction at the next use of the connection or at the commit, and nothing of it stays.
TEST_F(RecordStore, RowsTheServerRefusesLaterFailTheTransaction) {
  testing_support::OtherWorkstation other;
  if (!other.on_postgresql()) {
    GTEST_SKIP() << "batches of rows go out on a server only";
  }
  ASSERT_TRUE(other.exec("ALTER TABLE \"ENTVTE\" ALTER COLUMN \"LIBELLE\" TYPE varchar(3)"));
  ASSERT_TRUE(host::RecordStore::get()->begin_transaction(1));
  bool failed = false;
  for (uint32_t no = 1000; no < 4000 && !failed; ++no) {
    ENTVTE.clear();
    EV.NO_ENT = no;
    EV.DATE_ENT = 200;
    EV.LIBELLE = no == 1010 ? "trop long" : "";
    ENTVTE.add();
    failed = ERRORCODE() != 0;
  }
  if (!failed) failed = !host::RecordStore::get()->commit();
  ASSERT_TRUE(failed) << "the refused row was taken as stored";
  EXPECT_NE(ERROR().find("varying(3)"), std::string::npos) << ERROR();
  if (host::RecordStore::get()->in_transaction()) {
    EXPECT_TRUE(host::RecordStore::get()->rollback());
  }
  EXPECT_EQ(ENTVTE.records(), 5);
  EXPECT_FALSE(other.sees_a_writer());
}

TEST_F(RecordStore, PositionResetAndReget) {
  ENTVTE.set(EV_K_DATE_MAG);
  ENTVTE.next();
  ENTVTE.next();
  Position pos = ENTVTE.position(EV_K_DATE_MAG);
  EXPECT_EQ(EV.NO_ENT, 2u);
  ENTVTE.next();
  ENTVTE.reget(pos);
  EXPECT_EQ(EV.NO_ENT, 2u);
  ENTVTE.reset(EV_K_DATE_MAG, pos);
  EXPECT_EQ(walk(), (std::vector<uint32_t>{2, 5, 3, 1}));
}

TEST_F(RecordStore, TextsAreFixedWidthWindows1252) {
  EV.NO_ENT = 1;
  ENTVTE.get(EV_K_NO_ENT);
  EV.LIBELLE =
      "Journ\xE9"
      "e d'\xE9t\xE9 tr\xE8s longue, coup\xE9"
      "e apr\xE8s 32";
  ENTVTE.put();
  EV.LIBELLE.clear();
  ENTVTE.get(EV_K_NO_ENT);
  EXPECT_EQ(EV.LIBELLE.view(),
            "Journ\xE9"
            "e d'\xE9t\xE9 tr\xE8s longue, coup\xE9");
  EXPECT_EQ(EV.LIBELLE.view().size(), 32u);
}

}  // namespace
}  // namespace host
