#include "host/store/sql_text.h"

#include <vector>

namespace host {

std::string quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

bool row_breaks_ties(const FileSchema& schema, int key, const SqlStyle& style) {
  return key < 0 || !schema.keys[key].unique || style.row_for_unique_keys;
}

std::string where_from(const FileSchema& schema, int key, bool backward, bool strict, bool with_row,
                       const SqlStyle& style) {
  struct Column {
    std::string name;
    bool greater_is_after;
  };
  std::vector<Column> columns;
  if (key >= 0)
    for (const KeyPart& part : schema.keys[key].parts)
      columns.push_back({quoted(schema.fields[part.field].name), part.descending == backward});
  if ((with_row && row_breaks_ties(schema, key, style)) || key < 0) columns.push_back({"rowid", !backward});
  auto param = [&style](size_t i) { return style.parameter + std::to_string(i + 1); };
  std::string cond;
  for (size_t i = columns.size(); i-- > 0;) {
    const Column& c = columns[i];
    std::string after = c.greater_is_after ? ">" : "<";
    if (i + 1 == columns.size())
      cond = c.name + " " + after + (strict ? "" : "=") + " " + param(i);
    else
      cond = "(" + c.name + " " + after + " " + param(i) + " OR (" + c.name + " = " + param(i) + " AND " + cond + "))";
  }
  if (columns.size() > 1) {
    const Column& c = columns[0];
    cond = c.name + " " + (c.greater_is_after ? ">=" : "<=") + " " + param(0) + " AND " + cond;
  }
  return cond;
}

std::string order_by(const FileSchema& schema, int key, bool backward, const SqlStyle& style) {
  std::string sql = " ORDER BY ";
  if (key >= 0)
    for (const KeyPart& part : schema.keys[key].parts)
      sql += quoted(schema.fields[part.field].name) + (part.descending != backward ? " DESC, " : ", ");
  if (!row_breaks_ties(schema, key, style)) return sql.substr(0, sql.size() - 2);
  return sql + (backward ? "rowid DESC" : "rowid");
}

}  // namespace host
