#pragma once

// What wrote a cell of the hours sheet, for the change history. Each is an
// expression for the select list of a statement the writer sends anyway
// inside its transaction, so saying it costs no trip to the server; it
// holds until the transaction ends. A database without the history keeps
// the setting and ignores it.
namespace tabel::writecause {

// A day's hours posted from the journal or the auxiliary works.
inline constexpr const char *posting = "pg_catalog.set_config('tabel.cause', 'posting', true)";
// The month rebuilt from the journal.
inline constexpr const char *rebuild = "pg_catalog.set_config('tabel.cause', 'rebuild', true)";
// The sheet copied over from the former desktop database.
inline constexpr const char *import = "pg_catalog.set_config('tabel.cause', 'import', true)";

} // namespace tabel::writecause
