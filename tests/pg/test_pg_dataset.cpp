// PostgreSQL datasets against a real server: master-detail reports, the
// mapping of the server's types, errors that say what went wrong, and rows
// read through a cursor rather than all at once.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "pg/pg_fixture.h"
#include "tool/tool_runner.h"

using namespace qx;

namespace {

class PgDataSet : public qxtest::PgTest {
  protected:
    // A TCP port that nothing listens on.
    static std::string ClosedPort() {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
        close(s);
        return std::to_string(ntohs(address.sin_port));
    }
};

const char* const kOrdersOfCustomer =
    "SELECT id, total FROM orders WHERE customer_id = :C_ID ORDER BY id";
const char* const kLinesOfOrder =
    "SELECT item, qty, qty * price AS amount FROM lines WHERE order_id = :o_id ORDER BY line_no";

// Each customer with each order and its lines; a customer without orders
// shows none.
const char* const kStatement =
    "\\\\SCAN(C)\\\\\\\\C.NAME\\\\:\\\\SCAN(O), NOEOF\\\\ #\\\\O.ID\\\\ (\\\\O.TOTAL\\\\)"
    "\\\\SCAN(L), NOEOF\\\\ [\\\\L.ITEM\\\\ x\\\\L.QTY\\\\ = \\\\L.AMOUNT\\\\]\\\\ENDSCAN\\\\"
    "\\\\ENDSCAN\\\\;\\\\ENDSCAN\\\\";
const char* const kStatementText =
    "Ada Byron: #10 (37.5) [Notebook x3 = 13.5] [Ink x1 = 24]"
    " #11 (8.25) [Pencil x11 = 8.25];"
    "Carl Gauss: #20 (120) [Slide rule x1 = 120];"
    "Emmy Noether:;";

}  // namespace

TEST_F(PgDataSet, MasterDetailReport) {
    auto customers = Open("C", "customers");  // a table by its name
    auto orders = Open("O", kOrdersOfCustomer);
    auto lines = Open("L", kLinesOfOrder);
    orders->SetMaster(customers.get());
    lines->SetMaster(orders.get());
    EXPECT_EQ(Render(kStatement, {customers.get(), orders.get(), lines.get()}), kStatementText);

    // The details follow the master back and forth.
    customers->First();
    customers->Next();
    EXPECT_EQ(Column(*orders, "ID"), (std::vector<std::string>{"20"}));
    customers->Next();
    EXPECT_TRUE(orders->Eof() && orders->Bof());
    customers->First();
    EXPECT_EQ(Column(*orders, "ID"), (std::vector<std::string>{"10", "11"}));
}

TEST_F(PgDataSet, ToolReadsTheServerTheEnvironmentNames) {
    MakeFile("t.rtf", std::string("{\\rtf1 ") + kStatement + "}");
    const std::string data = std::string(" --dataset 'C=SELECT * FROM customers ORDER BY id'") +
                             " --dataset 'O=" + kOrdersOfCustomer + "' --detail O=C" +
                             " --dataset 'L=" + kLinesOfOrder + "' --detail L=O";
    const qxtest::ToolResult r =
        qxtest::RunCommand(EnvAssignments() + QXRTF_TOOL_PATH + " render '" + Path("t.rtf") +
                           "' -o '" + Path("out.rtf") + "' --pg ''" + data);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::string text = qxtest::ReadFileBytes(Path("out.rtf"));
    EXPECT_EQ(text, std::string("{\\rtf1 ") + kStatementText + "}");

    // A connection string names the server instead.
    const qxtest::ToolResult tcp =
        qxtest::RunTool("render '" + Path("t.rtf") + "' -o '" + Path("tcp.rtf") + "' --pg '" +
                        TcpConnection(Env("QXRTF_PG_PASSWORD")) + "'" + data);
    ASSERT_EQ(tcp.exitCode, 0) << tcp.output;
    EXPECT_EQ(qxtest::ReadFileBytes(Path("tcp.rtf")), qxtest::ReadFileBytes(Path("out.rtf")));
}

TEST_F(PgDataSet, TypesFromTheServerAndNulls) {
    auto typed = Open("T", "SELECT * FROM typed ORDER BY k");
    struct Case {
        const char* field;
        TFieldType type;
        std::string text;  // dates as ISO text
    };
    const Case cases[] = {
        {"c_int2", ftLargeint, "-32768"},
        {"c_int4", ftLargeint, "2147483647"},
        {"c_int8", ftLargeint, "9007199254740993"},  // beyond a double's integers
        {"c_numeric", ftBCD, "12345678901234567890.123456789"},
        {"c_float4", ftFloat, "1.5"},
        {"c_float8", ftFloat, "0.1"},
        {"c_text", ftString, "Grüße"},
        {"c_varchar", ftString, "vc"},
        {"c_bpchar", ftString, "ab    "},
        {"c_name", ftString, "pg_name"},
        {"c_bool", ftBoolean, "True"},
        {"c_date", ftDate, "2024-02-29"},
        {"c_timestamp", ftDateTime, "2024-02-29 23:59:58.250"},
        {"c_timestamptz", ftDateTime, "2024-02-29 23:59:58"},  // the session's zone: UTC
        {"c_bytea", ftBlob,
         std::string("\0\xff"
                     "A",
                     3)},
    };
    typed->First();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        TField* field = typed->FieldByName(c.field);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->DataType(), c.type);
        ASSERT_FALSE(field->IsNull());
        const std::string text = IsDateTimeType(c.type) ? IsoText(c.type, field->AsDateTime(), true)
                                 : c.type == ftBlob     ? field->AsBytes()
                                                        : field->AsString();
        EXPECT_EQ(text, c.text);
    }
    // A long numeric keeps its digits as text and is still a number.
    EXPECT_DOUBLE_EQ(typed->FieldByName("c_numeric")->AsFloat(), 12345678901234567890.123456789);
    EXPECT_EQ(typed->FieldByName("c_int8")->AsLargeInt(), 9007199254740993);

    typed->Next();
    ASSERT_FALSE(typed->Eof());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_TRUE(typed->FieldByName(c.field)->IsNull());
    }
    // NULLs write nothing, whatever their type.
    EXPECT_EQ(Render("\\\\SCAN(T)\\\\[\\\\T.C_INT4\\\\|\\\\T.C_BOOL\\\\|\\\\T.C_DATE\\\\|"
                     "\\\\T.C_NUMERIC\\\\]\\\\ENDSCAN\\\\",
                     {typed.get()}),
              "[2147483647|True|2/29/2024|12345678901234567890.123456789][|||]");

    // A type given by the user wins over the server's.
    auto given = Open("G", "SELECT c_int4, '2024-05-06' AS d FROM typed WHERE k = 1",
                      {{"c_int4", ftString}, {"D", ftDate}});
    EXPECT_EQ(given->FieldByName("C_INT4")->DataType(), ftString);
    EXPECT_EQ(given->FieldByName("D")->DataType(), ftDate);
    EXPECT_EQ(IsoText(ftDate, given->FieldByName("D")->AsDateTime()), "2024-05-06");
}

TEST_F(PgDataSet, ConnectionAndQueryErrorsNameTheDataSet) {
    const std::string port = ClosedPort();
    struct Case {
        const char* what;
        std::string conninfo, message;
    };
    const Case cases[] = {
        {"wrong password", TcpConnection("not-the-password"),
         "Dataset CUSTOMERS: cannot connect to PostgreSQL: connection to server at "
         "\"127.0.0.1\", port " +
             Env("PGPORT") + " failed: FATAL: password authentication failed for user \"" +
             Env("QXRTF_PG_USER") + "\""},
        {"no server", TcpConnection("not-the-password", port),
         "Dataset CUSTOMERS: cannot connect to PostgreSQL: connection to server at "
         "\"127.0.0.1\", port " +
             port +
             " failed: Connection refused Is the server running on that host and accepting "
             "TCP/IP connections?"},
        {"malformed", "host=127.0.0.1 password=not-the-password sslmode",
         "Dataset CUSTOMERS: cannot connect to PostgreSQL: the connection string is malformed "
         "(it is not shown: it may hold a password)"},
        {"malformed URI", "postgresql://qxtest:not-the-password@127.0.0.1/qxtest?colour=%zz",
         "Dataset CUSTOMERS: cannot connect to PostgreSQL: the connection string is malformed "
         "(it is not shown: it may hold a password)"},
        {"unknown option", "host=127.0.0.1 colour=blue",
         "Dataset CUSTOMERS: cannot connect to PostgreSQL: invalid connection option \"colour\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string message =
            ErrorOf([&] { TPgConnection connection(c.conninfo, "CUSTOMERS"); });
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(message.find("not-the-password"), std::string::npos);
    }
}

TEST_F(PgDataSet, QueryErrorsPointIntoTheQueryAsWritten) {
    auto customers = Open("C", "customers");
    struct Case {
        const char* sql;
        std::string message;
    };
    const Case cases[] = {
        {"SELECT nme FROM customers",
         "Dataset ORDERS: PostgreSQL database qxtest: column \"nme\" does not exist at "
         "character 8 in the query: SELECT nme FROM customers"},
        // After a parameter, and counted in characters, not bytes, the
        // position is still one of the text as written.
        {"SELECT 'ü' AS u, * FROM orders WHERE customer_id = :C_ID AND nme = 1",
         "Dataset ORDERS: PostgreSQL database qxtest: column \"nme\" does not exist at "
         "character 62 in the query: SELECT 'ü' AS u, * FROM orders WHERE customer_id = :C_ID "
         "AND nme = 1"},
        {"custmers", "Dataset ORDERS: PostgreSQL database qxtest has no table or view custmers"},
        {"SELEC 1",
         "Dataset ORDERS: PostgreSQL database qxtest: syntax error at or near \"SELEC\" at "
         "character 1 in the query: SELEC 1"},
        {"SELECT * FROM orders WHERE id = $1",
         "Dataset ORDERS: write a parameter as :MASTER_FIELD, not $1, in the query: SELECT * "
         "FROM orders WHERE id = $1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(ErrorOf([&] { Open("ORDERS", c.sql); }), c.message);
    }
    auto orders = Open("ORDERS", "SELECT * FROM orders WHERE customer_id = :CUST_ID");
    EXPECT_EQ(ErrorOf([&] { orders->First(); }),
              "Dataset ORDERS: parameter :CUST_ID needs a master dataset");
    EXPECT_EQ(ErrorOf([&] { orders->SetMaster(customers.get()); }),
              "Dataset ORDERS: parameter :CUST_ID names no field of master dataset C "
              "(write :C_FIELD)");
    // The connection reads on after the errors.
    EXPECT_EQ(Column(*customers, "NAME"),
              (std::vector<std::string>{"Ada Byron", "Carl Gauss", "Emmy Noether"}));
}

TEST_F(PgDataSet, RowsStreamThroughACursor) {
    const int count = 250000;
    auto numbers = Open("N", "SELECT n, 'row ' || n AS label FROM generate_series(1, " +
                                 std::to_string(count) + ") AS n");
    int expected = 0;
    for (numbers->First(); !numbers->Eof(); numbers->Next()) {
        ++expected;
        if (numbers->FieldByName("N")->AsLargeInt() != expected) break;
    }
    EXPECT_EQ(expected, count);
    EXPECT_EQ(numbers->RecordCount(), count);
    EXPECT_EQ(numbers->FieldByName("LABEL")->AsString(), "row 250000");

    // Going back opens the cursor again and moves it to the record.
    numbers->First();
    for (int i = 1; i < 2500; ++i) numbers->Next();
    const TBookmark at2500 = numbers->GetBookmark();
    numbers->Prior();
    EXPECT_EQ(numbers->FieldByName("N")->AsLargeInt(), 2499);
    numbers->First();
    numbers->GotoBookmark(at2500);
    EXPECT_EQ(numbers->FieldByName("N")->AsLargeInt(), 2500);
    numbers->Next();
    EXPECT_EQ(numbers->FieldByName("N")->AsLargeInt(), 2501);
}

TEST_F(PgDataSet, RowsArriveBeforeTheServerReachesAFailingOne) {
    // The server fails at row 1500: a reader that fetched every row first
    // would fail before the first record.
    const std::string sql = "SELECT n, 1 / (n - 1500) AS x FROM generate_series(1, 3000) AS n";
    auto failing = Open("BIG", sql);
    auto customers = Open("C", "SELECT name FROM customers ORDER BY id");
    int read = 0;
    const std::string message = ErrorOf([&] {
        for (failing->First(); !failing->Eof(); failing->Next())
            read = static_cast<int>(failing->FieldByName("N")->AsLargeInt());
    });
    EXPECT_EQ(message,
              "Dataset BIG: PostgreSQL database qxtest: division by zero in the query: " + sql);
    EXPECT_GE(read, 1);
    EXPECT_LT(read, 1500);
    // The other datasets of the connection read on, and so does this one
    // from its start.
    customers->Next();
    EXPECT_EQ(customers->FieldByName("NAME")->AsString(), "Carl Gauss");
    failing->First();
    EXPECT_EQ(failing->FieldByName("N")->AsLargeInt(), 1);
}

TEST_F(PgDataSet, ParametersOfEveryTypeFindTheirRow) {
    auto typed = Open("T", "SELECT * FROM typed ORDER BY k");
    // Each value goes back to the server as what it was read as: a row
    // matches itself only if every one of them comes back the same.
    const char* const columns[] = {"c_int2",   "c_int4", "c_int8",      "c_numeric",     "c_float4",
                                   "c_float8", "c_text", "c_varchar",   "c_bpchar",      "c_name",
                                   "c_bool",   "c_date", "c_timestamp", "c_timestamptz", "c_bytea"};
    std::string where;
    for (const char* column : columns)
        where += std::string(where.empty() ? "" : " AND ") + column + " = :T_" + column;
    auto same = Open("S", "SELECT k FROM typed WHERE " + where);
    same->SetMaster(typed.get());
    EXPECT_EQ(Column(*same, "K"), (std::vector<std::string>{"1"}));
    typed->Next();  // NULLs: equal to nothing
    EXPECT_TRUE(same->Eof() && same->Bof());
}
