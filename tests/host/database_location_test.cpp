// The server's URL as people see it: its password masked in every form libpq reads.
#include "host/store/database_location.h"

#include <gtest/gtest.h>

#include <string>

namespace host {
namespace {

TEST(ShownUrl, MasksThePasswordInEveryFormLibpqReads) {
  const struct {
    const char* url;
    const char* shown;
  } cases[] = {
      {"postgresql://zabo:secret@db.example/ho", "postgresql://zabo:***@db.example/ho"},
      {"postgres://zabo:secret@db.example:5433/ho?sslmode=require",
       "postgres://zabo:***@db.example:5433/ho?sslmode=require"},
      {"postgresql://zabo:s%40cr%2Fet@db/ho", "postgresql://zabo:***@db/ho"},
      {"postgresql://zabo@db/ho?password=secret", "postgresql://zabo@db/ho?password=***"},
      {"postgresql://db/ho?sslmode=require&password=secret&application_name=x",
       "postgresql://db/ho?sslmode=require&password=***&application_name=x"},
      {"postgresql://zabo:one@db/ho?password=secret", "postgresql://zabo:***@db/ho?password=***"},
      // A parameter's name percent-encoded: the options libpq read, as key=value.
      {"postgresql://db/ho?pass%77ord=secret", "dbname='ho' host='db' password=***"},
      {"host=db password=secret dbname=ho", "host=db password=*** dbname=ho"},
      {"host=db password = 'se cret\\'s' dbname=ho", "host=db password = *** dbname=ho"},
      {"  password=secret", "  password=***"},
      // Not read by libpq (a broken percent-encoding): masked where it is written.
      {"postgresql://zabo:%zzsecret@db/ho", "postgresql://zabo:***@db/ho"},
      // No password: as given.
      {"postgresql://zabo@db/ho", "postgresql://zabo@db/ho"},
      {"postgresql://", "postgresql://"},
      {"postgresql:///ho?service=office", "postgresql:///ho?service=office"},
      {"host=db dbname=ho", "host=db dbname=ho"},
      {"mysql://zabo@host/ho", "mysql://zabo@host/ho"},
  };
  for (const auto& c : cases) {
    std::string shown = shown_url(c.url);
    EXPECT_EQ(shown, c.shown) << c.url;
    EXPECT_EQ(shown.find("secret"), std::string::npos) << c.url;
    EXPECT_EQ(url_holds_password(c.url), std::string(c.url) != c.shown) << c.url;
  }
}

TEST(ShownUrl, AnUnreadableUrlIsExplainedWithoutItsPassword) {
  std::string why = unreadable_url_reason("postgresql://zabo:%zzsecret@db/ho");
  EXPECT_NE(why, "");
  EXPECT_NE(why.find("percent"), std::string::npos) << why;
  EXPECT_EQ(why.find("secret"), std::string::npos) << why;
  EXPECT_EQ(unreadable_url_reason("postgresql://zabo:secret@db/ho"), "");
  EXPECT_EQ(unreadable_url_reason("host=db"), "");
}

}  // namespace
}  // namespace host
