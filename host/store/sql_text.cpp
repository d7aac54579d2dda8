/*
 * Builds the SQL strings of the record store from a FileSchema, with each engine's differences
 * carried in SqlStyle and SqlColumns. Names are double-quoted, and parameters are numbered from 1
 * in the order of the key's parts or of the schema's fields. A walk is one SELECT over
 * select_list, narrowed by where_from and sorted by order_by. walk_parameters counts the
 * parameters that walk_sql's text expects, so the caller binds exactly that many.
 */
#include "host/store/sql_text.h"

#include <vector>

namespace host {

std::string quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

bool row_breaks_ties(const FileSchema& schema, int key, const SqlStyle& style) {
  // Row order (key -1) always breaks ties by rowid, since rowid is its only column; a non-unique
  // key always needs it; a unique key needs it only when the style asks.
  return key < 0 || !schema.keys[key].unique || style.row_for_unique_keys;
}

std::string where_from(const FileSchema& schema, int key, bool backward, bool strict, bool with_row,
                       const SqlStyle& style) {
  // greater_is_after is true when a larger value comes later in the walk: an ascending part walked
  // forward, or a descending part walked backward.
  struct Column {
    std::string name;
    bool greater_is_after;
  };
  std::vector<Column> columns;
  if (key >= 0)
    for (const KeyPart& part : schema.keys[key].parts)
      columns.push_back({quoted(schema.fields[part.field].name), part.descending == backward});
  // The row number is compared after all key parts, and a row-order walk always compares it, so
  // "after row 7" becomes rowid > ?1.
  if ((with_row && row_breaks_ties(schema, key, style)) || key < 0) columns.push_back({"rowid", !backward});
  auto param = [&style](size_t i) { return style.parameter + std::to_string(i + 1); };
  std::string cond;
  // Built from the last column outward. For parts A, B forward with the row: rowid >= ?3, then (B
  // > ?2 OR (B = ?2 AND rowid >= ?3)), then (A > ?1 OR (A = ?1 AND ...)); only the innermost
  // comparison may be inclusive.
  for (size_t i = columns.size(); i-- > 0;) {
    const Column& c = columns[i];
    std::string after = c.greater_is_after ? ">" : "<";
    if (i + 1 == columns.size())
      cond = c.name + " " + after + (strict ? "" : "=") + " " + param(i);
    else
      cond = "(" + c.name + " " + after + " " + param(i) + " OR (" + c.name + " = " + param(i) + " AND " + cond + "))";
  }
  // The leading A >= ?1 repeats the first column's bound on its own, so the engine can start an
  // index range on it; a single column already is such a bound.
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
  // Without the tiebreak only the trailing ", " is cut off; a row-order walk orders by rowid
  // alone.
  if (!row_breaks_ties(schema, key, style)) return sql.substr(0, sql.size() - 2);
  return sql + (backward ? "rowid DESC" : "rowid");
}

std::string create_table_sql(const FileSchema& schema, const SqlColumns& columns) {
  std::string table = quoted(schema.storage);
  std::string sql = "CREATE TABLE IF NOT EXISTS " + table + " (";
  bool first = true;
  if (columns.row) {
    sql += columns.row;
    first = false;
  }
  for (const FieldDef& f : schema.fields) {
    // Both float widths map to the real type; every integer, date, time and decimal field maps to
    // the whole type.
    const char* type = f.type == FieldType::kText                                  ? columns.text
                       : f.type == FieldType::kReal || f.type == FieldType::kSReal ? columns.real
                                                                                   : columns.whole;
    sql += (first ? "" : ", ") + quoted(f.name) + " " + type;
    first = false;
  }
  sql += ");";
  for (const KeyDef& k : schema.keys) {
    sql += std::string("CREATE ") + (k.unique ? "UNIQUE " : "") + "INDEX IF NOT EXISTS " +
           quoted(std::string(schema.storage) + "_" + k.name) + " ON " + table + "(";
    for (size_t i = 0; i < k.parts.size(); ++i) {
      sql += (i ? ", " : "") + quoted(schema.fields[k.parts[i].field].name);
      if (k.parts[i].descending) sql += " DESC";
    }
    sql += std::string(!k.unique && columns.index_ends_with_row ? ", rowid" : "") + ");";
  }
  return sql;
}

std::string select_list(const FileSchema& schema) {
  std::string list = "rowid";
  for (const FieldDef& f : schema.fields) list += ", " + quoted(f.name);
  return list;
}

std::string get_by_key_sql(const FileSchema& schema, int key, const SqlStyle& style) {
  const KeyDef& k = schema.keys[size_t(key)];
  std::string sql = "SELECT " + select_list(schema) + " FROM " + quoted(schema.storage) + " WHERE ";
  for (size_t i = 0; i < k.parts.size(); ++i)
    sql += (i ? " AND " : "") + quoted(schema.fields[k.parts[i].field].name) + " = " + style.parameter +
           std::to_string(i + 1);
  // Several records can share a non-unique key's values; ordering by rowid makes a duplicate key
  // always read the same record.
  return sql + " ORDER BY rowid LIMIT 1";
}

std::string get_row_sql(const FileSchema& schema, const SqlStyle& style) {
  return "SELECT " + select_list(schema) + " FROM " + quoted(schema.storage) + " WHERE rowid = " + style.parameter +
         "1";
}

std::string insert_sql(const FileSchema& schema, const SqlStyle& style) {
  std::string names, values;
  for (size_t i = 0; i < schema.fields.size(); ++i) {
    names += (i ? ", " : "") + quoted(schema.fields[i].name);
    values += (i ? ", " : "") + std::string(style.parameter) + std::to_string(i + 1);
  }
  return "INSERT INTO " + quoted(schema.storage) + " (" + names + ") VALUES (" + values + ")";
}

std::string set_list(const FileSchema& schema, const SqlStyle& style) {
  std::string sets;
  for (size_t i = 0; i < schema.fields.size(); ++i)
    sets += (i ? ", " : "") + quoted(schema.fields[i].name) + " = " + style.parameter + std::to_string(i + 1);
  return sets;
}

std::string delete_sql(const FileSchema& schema, const SqlStyle& style) {
  return "DELETE FROM " + quoted(schema.storage) + " WHERE rowid = " + style.parameter + "1";
}

std::string count_sql(const FileSchema& schema) { return "SELECT count(*) FROM " + quoted(schema.storage); }

std::string walk_sql(const FileSchema& schema, int key, bool backward, WalkStart start, const SqlStyle& style) {
  std::string sql = "SELECT " + select_list(schema) + " FROM " + quoted(schema.storage);
  // A start from values compares the key parts only, inclusively; a row-order walk from values
  // gets no condition.
  if (start == WalkStart::kFrom && key >= 0)
    sql += " WHERE " + where_from(schema, key, backward, false, false, style);
  else if (start == WalkStart::kAfter || start == WalkStart::kAt)
    sql += " WHERE " + where_from(schema, key, backward, start == WalkStart::kAfter, true, style);
  return sql + order_by(schema, key, backward, style);
}

int walk_parameters(const FileSchema& schema, int key, WalkStart start, const SqlStyle& style) {
  int parts = key >= 0 ? int(schema.keys[size_t(key)].parts.size()) : 0;
  // Mirrors walk_sql: kFrom binds only the key's parts (0 for row order), At and After add the row
  // number when it breaks ties, other starts bind nothing.
  if (start == WalkStart::kFrom) return parts;
  if (start == WalkStart::kAfter || start == WalkStart::kAt)
    return parts + (row_breaks_ties(schema, key, style) ? 1 : 0);
  return 0;
}

}  // namespace host
