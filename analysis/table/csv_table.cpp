#include "csv_table.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <istream>
#include <limits>
#include <memory>
#include <system_error>

#include "cell_copier.hpp"
#include "chars.hpp"
#include "csv_rows.hpp"
#include "log_format.hpp"
#include "number.hpp"
#include "parts.hpp"

namespace analysis {
namespace {

using nmea::is_digit;

using Kind = ReadError::Kind;

ReadError not_utf8(std::string_view piece, std::size_t first_line, std::size_t offset) {
    const auto line = first_line + count_line_ends(piece.substr(0, offset));
    return {.kind = Kind::not_utf8, .line = line, .byte = static_cast<std::uint8_t>(piece[offset])};
}

// Builds the table from pieces of whole lines. Cells are stored one column at
// a time, the type decided on the fly: a column holds numbers until its first
// cell that is not one, and text from there on; the cells above that point
// are read once more at the end, as text (see Backfill).
class TableBuilder {
public:
    // `use_copier`: a large table's cells are copied to their columns by a
    // thread of its own (CellCopier).
    TableBuilder(std::uint64_t file_size, const ReadLimits& limits, bool use_copier = true)
        : file_size_(file_size), limits_(limits), use_copier_(use_copier) {}

    // The rows after a header read elsewhere: a later part of a file,
    // `part_size` bytes of it, that starts at a row.
    TableBuilder(std::uint64_t part_size, const ReadLimits& limits, const std::vector<std::string>& names)
        : file_size_(part_size), limits_(limits), use_copier_(false), any_input_(true), header_read_(true) {
        for (const auto& name : names) table_.columns.emplace_back().name = name;
        text_from_.assign(names.size(), 0);
    }

    // False after a failure, which error() then tells.
    bool consume(std::string_view piece) {
        if (!any_input_ && piece.starts_with(log_format::bom)) piece.remove_prefix(log_format::bom.size());
        any_input_ = true;
        if (header_read_ && expected_rows_ == 0) reserve_for(piece);  // a later part's first piece
        if (const auto bad = nmea::first_invalid_utf8(piece)) return fail(not_utf8(piece, line_, *bad));
        if (!header_read_) {
            RowReader rows(piece, line_);
            std::size_t names = 0;
            const auto add_column = [&](std::size_t, std::string_view name) {
                if (++names <= limits_.max_columns) table_.columns.emplace_back().name = name;
            };
            switch (rows.next(add_column)) {
                case RowReader::Status::end:
                    line_ = rows.line();
                    return true;
                case RowReader::Status::unclosed_quote:
                    return fail({.kind = Kind::unclosed_quote, .line = rows.row_line()});
                case RowReader::Status::row:
                    if (names > limits_.max_columns) {
                        return fail({.kind = Kind::too_wide, .count = names, .limit = limits_.max_columns});
                    }
                    header_read_ = true;
                    text_from_.assign(table_.columns.size(), 0);
                    break;
            }
            reserve_for(piece);
            return read_rows(rows);
        }

        RowReader rows(piece, line_);
        return read_rows(rows);
    }

    const std::optional<ReadError>& error() const { return error_; }
    bool empty_input() const { return !any_input_; }
    // The line its reading has come to; a later part counts from 1.
    std::size_t line() const { return line_; }
    // For rows of later parts put after its own: it reads on after them.
    void skip_lines(std::size_t lines) { line_ += lines; }
    bool header_read() const { return header_read_; }
    // Per column, the row of its first text cell (0 when it has none, or the first).
    const std::vector<std::size_t>& text_from() const { return text_from_; }
    // The table of every row read so far.
    Table& table() {
        settle_cells();
        return table_;
    }

private:
    bool fail(ReadError reason) {
        error_ = std::move(reason);
        return false;
    }

    bool read_rows(RowReader& rows) {
        const std::size_t width = table_.columns.size();
        for (;;) {
            std::size_t fields = 0;
            const auto status = rows.next(
                [&](std::size_t index, std::string_view text) {
                    fields = index + 1;
                    if (index < width) store(index, text);
                },
                [&](std::size_t index, const char* at, const char* end) -> const char* {
                    const char* const taken = index < width ? take_number(index, at, end) : nullptr;
                    if (taken != nullptr) fields = index + 1;
                    return taken;
                });
            if (status == RowReader::Status::end) break;
            if (status == RowReader::Status::unclosed_quote) {
                return fail({.kind = Kind::unclosed_quote, .line = rows.row_line()});
            }
            if (fields > width) {
                return fail({.kind = Kind::too_many_fields, .line = rows.row_line(), .count = fields, .limit = width});
            }
            if ((table_.rows + 1) * width > limits_.max_cells) {
                return fail({.kind = Kind::too_many_cells,
                             .line = rows.row_line(),
                             .count = width,
                             .limit = limits_.max_cells});
            }
            for (std::size_t index = fields; index < width; ++index) store_missing(index);
            ++table_.rows;
            if (!room_made_) make_room();
            if (copier_ && ++batch_rows_ == CellCopier::batch_rows) hand_over_batch();
        }
        line_ = rows.line();
        return true;
    }

    // The rows still to come, estimated from this piece and the file size,
    // so that the columns never grow by copying.
    void reserve_for(std::string_view piece) {
        const auto lines = static_cast<std::uint64_t>(count_line_ends(piece)) + 1;
        const std::uint64_t total = std::max<std::uint64_t>(file_size_, piece.size());
        expected_rows_ = static_cast<std::size_t>(lines * total / std::max<std::size_t>(piece.size(), 1) + lines / 16);
        expected_rows_ = std::min(expected_rows_, limits_.max_cells / std::max<std::size_t>(table_.columns.size(), 1));
        expected_rows_ = std::max<std::size_t>(expected_rows_, 1);
        room_made_ = false;
    }

    // Room for them, made once the first row has shown which columns hold
    // numbers: room for numbers made and then given up for text costs the
    // allocator, not only address space. Room never touched costs address
    // space only.
    void make_room() {
        room_made_ = true;
        for (auto& column : table_.columns) {
            if (column.kind == ColumnKind::number) column.numbers.reserve(expected_rows_);
        }
        if (use_copier_ && expected_rows_ >= 16 * CellCopier::batch_rows && !table_.columns.empty()) {
            batch_.resize(table_.columns.size());
            try {
                copier_ = std::make_unique<CellCopier>(table_.columns);
            } catch (const std::system_error&) {  // no thread to be had: the cells go straight in
            }
        }
    }

    // Cells go to the batch while there is a copier.
    void add_number(std::size_t index, double value) {
        if (copier_) {
            batch_[index].numbers.push_back(value);
        } else {
            table_.columns[index].numbers.push_back(value);
        }
    }
    TextColumn& texts_of(std::size_t index) { return copier_ ? batch_[index].texts : table_.columns[index].texts; }

    void hand_over_batch() {
        copier_->hand_over(batch_);
        batch_rows_ = 0;
    }

    // Every cell read so far in its column, and the copier idle.
    void settle_cells() {
        if (!copier_) return;
        hand_over_batch();
        copier_->drain();
    }

    // A number column's cell that is empty or a plain decimal, read where
    // it lies (its characters looked at once) into what store() makes of it.
    // Where the cell ends; null for store() to read it: any other cell, or
    // every cell while a copier takes them.
    const char* take_number(std::size_t index, const char* at, const char* end) {
        NumberColumn& numbers = table_.columns[index].numbers;
        if (table_.columns[index].kind != ColumnKind::number || copier_) return nullptr;
        const auto ends_cell = [end](const char* p) { return p == end || *p == ',' || is_line_end(*p); };
        if (ends_cell(at)) {
            numbers.push_back(std::numeric_limits<double>::quiet_NaN());
            return at;
        }
        PlainDecimal cell;
        const char* const after = PlainDecimal::read(at, end, cell);
        if (after == nullptr || !ends_cell(after)) return nullptr;
        if (numbers.push_back_decimal(cell)) return after;
        double value = 0;
        if (const auto exact = cell.exact()) {
            value = *exact;
        } else if (const auto read = std::from_chars(at, after, value); read.ec != std::errc{} || read.ptr != after) {
            return nullptr;  // beyond the range of a double: store() says what it is
        }
        numbers.push_back(value);
        return after;
    }

    void store(std::size_t index, std::string_view text) {
        Column& column = table_.columns[index];
        if (column.kind == ColumnKind::number) {
            if (text.empty()) {
                add_number(index, std::numeric_limits<double>::quiet_NaN());
                return;
            }
            // Most cells of a column held in steps need no reading as a double.
            if (!copier_ && column.numbers.push_back_decimal(text)) return;
            if (const auto value = parse_cell_number(text)) {
                add_number(index, *value);
                return;
            }
            settle_cells();
            column.kind = ColumnKind::text;
            column.numbers = NumberColumn();
            const std::size_t rows_left = expected_rows_ > table_.rows ? expected_rows_ - table_.rows : 0;
            column.texts.reserve(rows_left, static_cast<std::size_t>(std::min<std::uint64_t>(
                                                static_cast<std::uint64_t>(rows_left) * text.size(), file_size_)));
            text_from_[index] = table_.rows;
        }
        texts_of(index).push_back(text);
    }

    void store_missing(std::size_t index) {
        Column& column = table_.columns[index];
        if (column.kind == ColumnKind::number) {
            add_number(index, std::numeric_limits<double>::quiet_NaN());
        } else {
            texts_of(index).push_back({});
        }
    }

    Table table_;
    std::vector<std::size_t> text_from_;
    std::uint64_t file_size_;
    ReadLimits limits_;
    bool use_copier_;
    bool any_input_ = false;
    std::size_t line_ = 1;
    std::size_t expected_rows_ = 0;
    bool room_made_ = true;
    bool header_read_ = false;
    std::optional<ReadError> error_;
    // For a large table: the cells of the rows since the last batch, one
    // column at a time, and the thread that copies each batch to the columns.
    std::vector<Batch> batch_;
    std::size_t batch_rows_ = 0;
    std::unique_ptr<CellCopier> copier_;
};

// The second look at the rows above each column's first text cell: their
// cells as written, put in front of the column's texts.
class Backfill {
public:
    Backfill(Table& table, const std::vector<std::size_t>& text_from)
        : table_(table), text_from_(text_from), heads_(table.columns.size()) {
        for (const std::size_t from : text_from_) needed_ = std::max(needed_, from);
    }

    bool needed() const { return needed_ > 0; }
    // Whether every row needed was read again.
    bool complete() const { return row_ == needed_; }

    // False once every row needed has been seen.
    bool consume(std::string_view piece) {
        if (first_ && piece.starts_with(log_format::bom)) piece.remove_prefix(log_format::bom.size());
        first_ = false;
        RowReader rows(piece, 1);
        if (!header_skipped_) {
            if (rows.next([](std::size_t, std::string_view) {}) != RowReader::Status::row) return true;
            header_skipped_ = true;
        }
        const std::size_t width = heads_.size();
        while (row_ < needed_) {
            std::size_t fields = 0;
            const auto status = rows.next([&](std::size_t index, std::string_view text) {
                fields = index + 1;
                if (index < width && row_ < text_from_[index]) heads_[index].push_back(text);
            });
            if (status != RowReader::Status::row) return true;
            for (std::size_t index = fields; index < width; ++index) {
                if (row_ < text_from_[index]) heads_[index].push_back({});
            }
            ++row_;
        }
        return false;
    }

    void finish() {
        for (std::size_t i = 0; i < heads_.size(); ++i) {
            if (text_from_[i] == 0) continue;
            heads_[i].append(table_.columns[i].texts);
            table_.columns[i].texts = std::move(heads_[i]);
        }
    }

private:
    Table& table_;
    const std::vector<std::size_t>& text_from_;
    std::vector<TextColumn> heads_;
    std::size_t needed_ = 0;
    std::size_t row_ = 0;
    bool first_ = true;
    bool header_skipped_ = false;
};

ReadError read_failed(int error_number) {
    return {.kind = Kind::read_failed, .detail = std::generic_category().message(error_number)};
}

ReadResult finish(TableBuilder& builder) {
    if (builder.empty_input()) return {std::nullopt, ReadError{.kind = Kind::empty_file}};
    if (builder.error()) return {std::nullopt, builder.error()};
    if (!builder.header_read()) return {std::nullopt, ReadError{.kind = Kind::no_header}};
    return {std::move(builder.table()), {}};
}

// The column names of a file's header, when its first line is read whole
// within `head` and holds no quote.
std::optional<std::vector<std::string>> plain_header(std::string_view head, const ReadLimits& limits) {
    if (head.starts_with(log_format::bom)) head.remove_prefix(log_format::bom.size());
    const std::size_t end = head.find_first_of("\r\n");
    if (end == std::string_view::npos || end == 0 || head.substr(0, end).find('"') != std::string_view::npos) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    RowReader rows(head.substr(0, end), 1);
    rows.next([&](std::size_t, std::string_view name) { names.emplace_back(name); });
    if (names.size() > limits.max_columns || nmea::first_invalid_utf8(head.substr(0, end))) return std::nullopt;
    return names;
}

// The rest of a stream after `done` bytes of it, from where it stands, into
// a builder that has read those bytes; then the second pass a column turned
// to text part way asks for. `progress` is asked before each piece (a few
// megabytes) and once at the end.
ReadResult read_rest(std::istream& in, TableBuilder& builder, std::uint64_t done, std::uint64_t size_hint,
                     const Progress& progress) {
    std::uint64_t first_pass_bytes = done;
    bool cancelled = false;
    const auto go_on = [&](std::uint64_t bytes) {
        cancelled = progress && !progress(bytes, size_hint);
        return !cancelled;
    };
    if (const auto failure = read_pieces(
            in, [&](std::string_view piece) { return go_on(first_pass_bytes) && builder.consume(piece); },
            first_pass_bytes)) {
        return {std::nullopt, read_failed(*failure)};
    }
    if (cancelled) return {.cancelled = true};
    if (!builder.error() && builder.header_read()) {
        Backfill backfill(builder.table(), builder.text_from());
        if (backfill.needed()) {
            // The second pass reads the rows of the first again: the file must
            // still be what the first read (not cut short or grown meanwhile
            // by a program still writing it), or the columns would not match.
            const ReadError changed{.kind = Kind::changed_while_read};
            in.clear();
            in.seekg(0, std::ios::end);
            const auto size = in.tellg();
            if (!in || size < 0 || static_cast<std::uint64_t>(size) != first_pass_bytes) return {std::nullopt, changed};
            in.seekg(0);
            if (!in) return {std::nullopt, ReadError{.kind = Kind::cannot_seek_back}};
            std::uint64_t second_pass_bytes = 0;
            if (const auto failure = read_pieces(
                    in, [&](std::string_view piece) { return go_on(second_pass_bytes) && backfill.consume(piece); },
                    second_pass_bytes)) {
                return {std::nullopt, read_failed(*failure)};
            }
            if (cancelled) return {.cancelled = true};
            if (!backfill.complete()) return {std::nullopt, changed};
            backfill.finish();
        }
    }
    if (!go_on(first_pass_bytes)) return {.cancelled = true};
    return finish(builder);
}

}  // namespace

// Each part by its own TableBuilder, each on a thread of its own; then the
// later parts' cells are put after the first's, column by column on every
// thread, each part's column freed as it goes, so the table is never held
// twice.
std::optional<ReadResult> read_csv_file_in_parts(const std::filesystem::path& path, std::size_t parts,
                                                 const ReadLimits& limits, const Progress& progress) {
    std::error_code size_error;
    const std::uint64_t size = std::filesystem::file_size(path, size_error);
    if (size_error || size < 2 || parts < 2) return std::nullopt;
    std::ifstream first_in(path, std::ios::binary);
    if (!first_in) return std::nullopt;
    std::string head(64 * 1024, '\0');
    first_in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(first_in.gcount()));
    const auto names = plain_header(head, limits);
    if (!names) return std::nullopt;
    first_in.clear();
    first_in.seekg(0);
    // Each later part starts just after the first line feed past its share
    // of the file.
    std::vector<std::uint64_t> starts{0};
    std::vector<std::ifstream> ins;
    ins.reserve(parts - 1);
    for (std::size_t k = 1; k < parts; ++k) {
        std::ifstream& in = ins.emplace_back(path, std::ios::binary);
        const std::uint64_t share = size / parts * k;
        in.seekg(static_cast<std::streamoff>(share));
        std::string bytes(64 * 1024, '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        const std::size_t feed = bytes.find('\n');
        if (feed >= static_cast<std::size_t>(in.gcount())) return std::nullopt;
        const std::uint64_t start = share + feed + 1;
        if (start <= starts.back() || start >= size) return std::nullopt;
        in.clear();
        in.seekg(static_cast<std::streamoff>(start));
        if (!first_in || !in) return std::nullopt;
        starts.push_back(start);
    }
    starts.push_back(size);

    std::vector<TableBuilder> builders;
    builders.reserve(parts);
    builders.emplace_back(size, limits, false);
    for (std::size_t k = 1; k < parts; ++k) builders.emplace_back(starts[k + 1] - starts[k], limits, *names);
    // The first part stops only for what it meets itself (a quote, an error)
    // or when told to; a later part stops for itself or any part before it,
    // from where the first reads on alone. So the first part asks `progress`
    // as often whatever the others hold.
    std::atomic<std::size_t> odd_from = parts;  // the first part not plain; 0 when all stop
    const auto stop_from = [&](std::size_t k) {
        std::size_t known = odd_from.load();
        while (k < known && !odd_from.compare_exchange_weak(known, k)) {
        }
    };
    const auto bytes_read = std::make_unique<std::atomic<std::uint64_t>[]>(parts);
    struct Outcome {
        bool plain = true;
        std::optional<int> failure;
    };
    std::vector<Outcome> outcomes(parts);
    bool cancelled = false;
    const auto read_part = [&](std::size_t k) {
        Outcome& outcome = outcomes[k];
        std::uint64_t read = 0;
        const auto take = [&](std::string_view piece) {
            if (k == 0 && progress) {
                std::uint64_t all = read;
                for (std::size_t j = 1; j < parts; ++j) all += bytes_read[j].load(std::memory_order_relaxed);
                if (!progress(all, size)) {
                    cancelled = true;
                    stop_from(0);
                    return false;
                }
            }
            if (odd_from.load(std::memory_order_relaxed) < k) return false;
            if (piece.find('"') != std::string_view::npos || !builders[k].consume(piece)) {
                outcome.plain = false;
                stop_from(k);
                return false;
            }
            bytes_read[k].store(read, std::memory_order_relaxed);
            return true;
        };
        try {
            outcome.failure = read_pieces(k == 0 ? first_in : ins[k - 1], take, read, starts[k + 1] - starts[k]);
        } catch (...) {
            stop_from(k);  // the parts after it are of no use
            throw;
        }
    };
    in_parts(parts, parts, [&](std::size_t, std::size_t, std::size_t k) { read_part(k); });
    if (cancelled) return ReadResult{.cancelled = true};
    TableBuilder& first = builders[0];
    if (!outcomes[0].plain || outcomes[0].failure || first.error()) return std::nullopt;
    Table& table = first.table();
    const std::size_t width = table.columns.size();
    // The parts joined: the first, and each after it read whole and plain,
    // its columns of the first's kinds, while the table stays within bounds.
    std::vector<Table*> joined;
    std::size_t rows = table.rows, lines = 0;
    const bool first_joins =
        std::all_of(first.text_from().begin(), first.text_from().end(), [](std::size_t from) { return from == 0; });
    for (std::size_t k = 1; k < parts && first_joins; ++k) {
        TableBuilder& part = builders[k];
        if (!outcomes[k].plain || outcomes[k].failure || part.error()) break;
        Table& cells = part.table();
        bool same = rows + cells.rows <= limits.max_cells / std::max<std::size_t>(width, 1);
        for (std::size_t i = 0; i < width && same; ++i) {
            same = cells.columns[i].kind == table.columns[i].kind && part.text_from()[i] == 0;
        }
        if (!same) break;
        joined.push_back(&cells);
        rows += cells.rows;
        lines += part.line() - 1;
    }
    const std::size_t next_part = joined.size() + 1;
    // The parts not joined are of no more use: freed before the copies.
    for (std::size_t k = next_part; k < parts; ++k) builders[k] = TableBuilder(0, limits, false);
    if (next_part == parts && progress && !progress(size, size)) return ReadResult{.cancelled = true};
    // Text columns first, the largest as a rule, so that no thread is left
    // with one at the end.
    std::vector<std::size_t> order(width);
    for (std::size_t i = 0; i < width; ++i) order[i] = i;
    std::stable_partition(order.begin(), order.end(),
                          [&](std::size_t i) { return table.columns[i].kind == ColumnKind::text; });
    std::atomic<std::size_t> next_column = 0;
    const auto put_after = [&] {
        for (std::size_t at; (at = next_column.fetch_add(1)) < width;) {
            Column& to = table.columns[order[at]];
            for (Table* part : joined) {
                Column& from = part->columns[order[at]];
                to.numbers.append(from.numbers);
                from.numbers = NumberColumn();
                to.texts.append(from.texts);
                const TextColumn freed = std::move(from.texts);
            }
        }
    };
    // Every thread copies: the copies write fresh pages, each a trip
    // through the system.
    if (!joined.empty()) {
        const std::size_t threads = std::min(parts, width);
        in_parts(threads, threads, [&](std::size_t, std::size_t, std::size_t) { put_after(); });
    }
    table.rows = rows;
    if (next_part == parts) return ReadResult{.table = std::move(table)};
    // The part after the last joined is read as one pass reads it: the
    // first goes on alone from there.
    first.skip_lines(lines);
    first_in.clear();
    first_in.seekg(static_cast<std::streamoff>(starts[next_part]));
    if (!first_in) return std::nullopt;
    return read_rest(first_in, first, starts[next_part], size, progress);
}

namespace {

// Files from this size on are read in parts at once.
constexpr std::uint64_t parts_from_size = std::uint64_t{8} << 20;

}  // namespace

void TextColumn::reserve(std::size_t rows, std::size_t chars) {
    reserved_rows_ = rows;
    if (varied_) ends_.reserve(rows);
    chars_.reserve(chars);
}

void TextColumn::keep_ends() {
    ends_.reserve(std::max(reserved_rows_, rows_ + 1));
    for (std::size_t row = 1; row <= rows_; ++row) ends_.push_back(row * width_);
    varied_ = true;
}

void TextColumn::append(const TextColumn& other) {
    if (other.rows_ == 0) return;
    if (rows_ == 0 && !varied_) width_ = other.width_;
    const bool one_width = !varied_ && !other.varied_ && other.width_ == width_;
    if (!one_width && !varied_) keep_ends();
    const std::size_t base = chars_.size();
    chars_.append(other.chars_);
    if (!one_width) {
        ends_.reserve(ends_.size() + other.rows_);
        for (std::size_t row = 0; row < other.rows_; ++row) {
            ends_.push_back(base + (other.varied_ ? other.ends_[row] : (row + 1) * other.width_));
        }
    }
    rows_ += other.rows_;
}

std::vector<std::string> Table::names() const {
    std::vector<std::string> out;
    out.reserve(columns.size());
    for (const auto& column : columns) out.push_back(column.name);
    return out;
}

std::optional<std::size_t> Table::find(std::string_view name) const {
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].name == name) return i;
    }
    return std::nullopt;
}

std::optional<double> parse_cell_number(std::string_view cell) {
    if (cell.empty()) return std::nullopt;
    // The common case, a bare decimal, goes straight to from_chars; it cannot
    // meet "inf" or "nan" after a leading digit, point or "-digit".
    const char first = cell[0];
    const bool bare =
        is_digit(first) || first == '.' || (first == '-' && cell.size() > 1 && (is_digit(cell[1]) || cell[1] == '.'));
    if (bare) {
        double value = 0.0;
        const char* last = cell.data() + cell.size();
        const auto [end, ec] = std::from_chars(cell.data(), last, value);
        if (ec == std::errc{} && end == last) return value;
    }
    if (cell == "nan") return std::numeric_limits<double>::quiet_NaN();
    if (cell == "inf") return std::numeric_limits<double>::infinity();
    if (cell == "-inf") return -std::numeric_limits<double>::infinity();
    return nmea::parse_number(cell);  // blanks, a leading '+', values beyond the double range
}

ReadResult read_csv(std::string_view bytes, const ReadLimits& limits) {
    TableBuilder builder(bytes.size(), limits);
    if (!bytes.empty() && builder.consume(bytes) && builder.header_read()) {
        Backfill backfill(builder.table(), builder.text_from());
        if (backfill.needed()) {
            backfill.consume(bytes);
            backfill.finish();
        }
    }
    return finish(builder);
}

ReadResult read_csv_stream(std::istream& in, std::uint64_t size_hint, const ReadLimits& limits,
                           const Progress& progress) {
    TableBuilder builder(size_hint, limits);
    return read_rest(in, builder, 0, size_hint, progress);
}

ReadResult read_csv_file(const std::filesystem::path& path, const ReadLimits& limits, const Progress& progress) {
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        const int error_number = errno != 0 ? errno : ENOENT;
        return {std::nullopt,
                ReadError{.kind = Kind::cannot_open, .detail = std::generic_category().message(error_number)}};
    }
    std::error_code size_error;
    const std::uint64_t size = std::filesystem::file_size(path, size_error);
    if (!size_error && size >= parts_from_size) {
        // Two parts even on one core, as a file's halves once were.
        const std::size_t parts = std::max<std::size_t>(cores_for_work(), 2);
        try {
            if (auto read = read_csv_file_in_parts(path, parts, limits, progress)) return std::move(*read);
        } catch (const std::system_error&) {  // no thread to be had: one pass
        }
    }
    return read_csv_stream(in, size_error ? 0 : size, limits, progress);
}

}  // namespace analysis
