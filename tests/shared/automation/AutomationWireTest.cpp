#include "shared/automation/AutomationContract.h"
#include "shared/automation/AutomationFailure.h"
#include "shared/automation/AutomationImage.h"
#include "shared/automation/AutomationRequest.h"
#include "shared/automation/AutomationResponse.h"
#include "shared/automation/AutomationValue.h"

#include "platform/coding/Json.h"
#include "platform/coding/KeyedReader.h"
#include "platform/coding/Uuid.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillmark {
namespace {

using Object = AutomationValue::Object;
using Array = AutomationValue::Array;

const char* const connectionText = "0E7D3B1C-5A2F-4C3B-9D1E-7F6A5B4C3D2E";
const Uuid connection = *Uuid::parse(connectionText);

struct EncodingRow {
  const char* name;
  std::string standard;
  std::string canonical;
  std::string expectedStandard;
  std::string expectedCanonical;
};

void expectEncodings(const std::vector<EncodingRow>& rows) {
  for (const EncodingRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.standard, row.expectedStandard);
    EXPECT_EQ(row.canonical, row.expectedCanonical);
  }
}

template <typename Record>
void expectDecodingFails(const std::vector<const char*>& documents) {
  for (const char* json : documents) {
    SCOPED_TRACE(json);
    EXPECT_THROW(Record::fromJson(json), DecodingError);
  }
}

// AutomationFailure

TEST(AutomationFailure, InvalidIsANonRetryableUncommittedArgumentFailure) {
  for (const char* message : {"Numbers must be finite.", "", "The argument page is invalid."}) {
    SCOPED_TRACE(message);
    const AutomationFailure failure = AutomationFailure::invalid(message);
    EXPECT_EQ(failure.code, "INVALID_ARGUMENT");
    EXPECT_EQ(failure.message, message);
    EXPECT_FALSE(failure.committed);
    EXPECT_FALSE(failure.retryable);
    EXPECT_STREQ(failure.what(), message);
  }
}

TEST(AutomationFailure, EqualityCoversAllFourFields) {
  const AutomationFailure base("TIMEOUT", "Timed out.", Committed::no, Retryable::yes);
  EXPECT_EQ(base, AutomationFailure("TIMEOUT", "Timed out.", Committed::no, Retryable::yes));
  EXPECT_NE(base, AutomationFailure("TIMEOUTS", "Timed out.", Committed::no, Retryable::yes));
  EXPECT_NE(base, AutomationFailure("TIMEOUT", "Timed out!", Committed::no, Retryable::yes));
  EXPECT_NE(base, AutomationFailure("TIMEOUT", "Timed out.", Committed::yes, Retryable::yes));
  EXPECT_NE(base, AutomationFailure("TIMEOUT", "Timed out.", Committed::no, Retryable::no));
}

TEST(AutomationFailure, WritesItsFourMembers) {
  const AutomationFailure invalid = AutomationFailure::invalid("Numbers must be finite.");
  const AutomationFailure committed("LIMIT_EXCEEDED", "Too many a/b.", Committed::yes,
                                    Retryable::yes);
  expectEncodings({
      {"invalid", invalid.json(), invalid.canonicalData(),
       R"({"code":"INVALID_ARGUMENT","message":"Numbers must be finite.","committed":false,"retryable":false})",
       R"({"code":"INVALID_ARGUMENT","committed":false,"message":"Numbers must be finite.","retryable":false})"},
      {"committed", committed.json(), committed.canonicalData(),
       R"({"code":"LIMIT_EXCEEDED","message":"Too many a\/b.","committed":true,"retryable":true})",
       R"({"code":"LIMIT_EXCEEDED","committed":true,"message":"Too many a/b.","retryable":true})"},
  });
  EXPECT_EQ(AutomationFailure::fromJson(committed.json()), committed);
}

TEST(AutomationFailure, ReadsStrictlyAndIgnoresExtraMembers) {
  EXPECT_EQ(AutomationFailure::fromJson(
                R"({"retryable":true,"extra":[1],"committed":false,"message":"m","code":"C"})"),
            AutomationFailure("C", "m", Committed::no, Retryable::yes));
  expectDecodingFails<AutomationFailure>({
      R"({"code":"C","message":"m","committed":false})",
      R"({"code":"C","message":"m","retryable":false})",
      R"({"code":"C","committed":false,"retryable":false})",
      R"({"message":"m","committed":false,"retryable":false})",
      R"({"code":1,"message":"m","committed":false,"retryable":false})",
      R"({"code":"C","message":null,"committed":false,"retryable":false})",
      R"({"code":"C","message":"m","committed":"false","retryable":false})",
      R"({"code":"C","message":"m","committed":false,"retryable":0})",
      R"(["C","m",false,false])",
  });
}

// AutomationRequest

TEST(AutomationRequest, BuildsVersionOneWithAFreshIdentifier) {
  const AutomationRequest first(connection, "get_app_state");
  const AutomationRequest second(connection, "get_app_state");
  EXPECT_EQ(first.version, 1);
  EXPECT_EQ(first.connectionID, connection);
  EXPECT_EQ(first.tool, "get_app_state");
  EXPECT_EQ(first.arguments, AutomationValue(Object{}));
  ASSERT_EQ(first.id.size(), 36u);
  const std::optional<Uuid> parsed = Uuid::parse(first.id);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->string(), first.id);  // upper case
  EXPECT_NE(first.id, second.id);

  const AutomationRequest chosen(connection, "list_sources", Object{{"kind", "display"}}, "req-7");
  EXPECT_EQ(chosen.id, "req-7");
}

TEST(AutomationRequest, WritesBothForms) {
  const AutomationRequest plain(connection, "get_app_state", Object{}, "req-1");
  const AutomationRequest nested(
      connection, "export_document",
      Object{{"destination", "file"}, {"filename", "a/b.png"}, {"scale", 0.5}, {"page", 2}}, "9");
  const AutomationRequest scalar(connection, "ping", nullptr, "");
  expectEncodings({
      {"plain", plain.json(), plain.canonicalData(),
       R"({"version":1,"connectionID":"0E7D3B1C-5A2F-4C3B-9D1E-7F6A5B4C3D2E","id":"req-1","tool":"get_app_state","arguments":{}})",
       R"({"arguments":{},"connectionID":"0E7D3B1C-5A2F-4C3B-9D1E-7F6A5B4C3D2E","id":"req-1","tool":"get_app_state","version":1})"},
      {"nested", nested.json(), nested.canonicalData(),
       R"({"version":1,"connectionID":"0E7D3B1C-5A2F-4C3B-9D1E-7F6A5B4C3D2E","id":"9","tool":"export_document","arguments":{"destination":"file","filename":"a\/b.png","page":2,"scale":0.5}})",
       R"({"arguments":{"destination":"file","filename":"a/b.png","page":2,"scale":0.5},"connectionID":"0E7D3B1C-5A2F-4C3B-9D1E-7F6A5B4C3D2E","id":"9","tool":"export_document","version":1})"},
      {"null arguments", scalar.json(), scalar.canonicalData(),
       R"({"version":1,"connectionID":"0E7D3B1C-5A2F-4C3B-9D1E-7F6A5B4C3D2E","id":"","tool":"ping","arguments":null})",
       R"({"arguments":null,"connectionID":"0E7D3B1C-5A2F-4C3B-9D1E-7F6A5B4C3D2E","id":"","tool":"ping","version":1})"},
  });
}

TEST(AutomationRequest, RefusesArgumentsOfMoreValuesThanAnyToolTakes) {
  // Each `[1]` is two values; the largest edit holds about 1.6 million.
  const auto requestWith = [](std::size_t elements) {
    std::string text =
        R"({"version":1,"connectionID":"0E7D3B1C-5A2F-4C3B-9D1E-7F6A5B4C3D2E","id":"r",)"
        R"("tool":"edit_document","arguments":{"x":[)";
    for (std::size_t index = 0; index < elements; ++index) text += index == 0 ? "[1]" : ",[1]";
    return text + "]}}";
  };
  const std::size_t fits = (AutomationContract::maximumMessageValues - 16) / 2;
  EXPECT_EQ(AutomationRequest::fromJson(requestWith(fits)).arguments["x"]->array()->size(), fits);
  EXPECT_THROW(AutomationRequest::fromJson(requestWith(fits + 16)), JsonValueLimitError);
}

TEST(AutomationRequest, RoundTripsAndIgnoresExtraMembers) {
  const AutomationRequest request(connection, "edit_document",
                                  Object{{"operations", Array{Object{{"op", "add"}}}}}, "r");
  EXPECT_EQ(AutomationRequest::fromJson(request.json()), request);
  EXPECT_EQ(AutomationRequest::fromJson(request.canonicalData()), request);

  const AutomationRequest read = AutomationRequest::fromJson(
      R"({"tool":"t","extra":{"x":1},"arguments":null,"id":"a","version":2,)"
      R"("connectionID":"0e7d3b1c-5a2f-4c3b-9d1e-7f6a5b4c3d2e"})");
  // Refusing other versions is the receiver's business, not the record's.
  EXPECT_EQ(read.version, 2);
  EXPECT_EQ(read.connectionID, connection);
  EXPECT_TRUE(read.arguments.isNull());
  EXPECT_EQ(
      read.json(),
      R"({"version":2,"connectionID":"0E7D3B1C-5A2F-4C3B-9D1E-7F6A5B4C3D2E","id":"a","tool":"t","arguments":null})");
}

TEST(AutomationRequest, ReadsStrictly) {
  expectDecodingFails<AutomationRequest>({
      // A key missing.
      R"({"connectionID":"0E7D3B1C-5A2F-4C3B-9D1E-7F6A5B4C3D2E","id":"a","tool":"t","arguments":{}})",
      R"({"version":1,"id":"a","tool":"t","arguments":{}})",
      R"({"version":1,"connectionID":"0E7D3B1C-5A2F-4C3B-9D1E-7F6A5B4C3D2E","tool":"t","arguments":{}})",
      R"({"version":1,"connectionID":"0E7D3B1C-5A2F-4C3B-9D1E-7F6A5B4C3D2E","id":"a","arguments":{}})",
      R"({"version":1,"connectionID":"0E7D3B1C-5A2F-4C3B-9D1E-7F6A5B4C3D2E","id":"a","tool":"t"})",
      // A wrong kind or an unreadable version.
      R"({"version":"1","connectionID":"0E7D3B1C-5A2F-4C3B-9D1E-7F6A5B4C3D2E","id":"a","tool":"t","arguments":{}})",
      R"({"version":1.5,"connectionID":"0E7D3B1C-5A2F-4C3B-9D1E-7F6A5B4C3D2E","id":"a","tool":"t","arguments":{}})",
      R"({"version":1e30,"connectionID":"0E7D3B1C-5A2F-4C3B-9D1E-7F6A5B4C3D2E","id":"a","tool":"t","arguments":{}})",
      R"({"version":null,"connectionID":"0E7D3B1C-5A2F-4C3B-9D1E-7F6A5B4C3D2E","id":"a","tool":"t","arguments":{}})",
      R"({"version":true,"connectionID":"0E7D3B1C-5A2F-4C3B-9D1E-7F6A5B4C3D2E","id":"a","tool":"t","arguments":{}})",
      R"({"version":1,"connectionID":"0E7D3B1C-5A2F-4C3B-9D1E-7F6A5B4C3D2E","id":1,"tool":"t","arguments":{}})",
      R"({"version":1,"connectionID":"0E7D3B1C-5A2F-4C3B-9D1E-7F6A5B4C3D2E","id":"a","tool":null,"arguments":{}})",
      R"({"version":1,"connectionID":"0E7D3B1C-5A2F-4C3B-9D1E-7F6A5B4C3D2E","id":"a","tool":"t","arguments":[1e400]})",
      // connectionID that is no UUID text.
      R"({"version":1,"connectionID":7,"id":"a","tool":"t","arguments":{}})",
      R"({"version":1,"connectionID":"","id":"a","tool":"t","arguments":{}})",
      R"({"version":1,"connectionID":"{0E7D3B1C-5A2F-4C3B-9D1E-7F6A5B4C3D2E}","id":"a","tool":"t","arguments":{}})",
      R"({"version":1,"connectionID":"0E7D3B1C5A2F4C3B9D1E7F6A5B4C3D2E","id":"a","tool":"t","arguments":{}})",
      R"({"version":1,"connectionID":" 0E7D3B1C-5A2F-4C3B-9D1E-7F6A5B4C3D2E","id":"a","tool":"t","arguments":{}})",
      R"({"version":1,"connectionID":"0E7D3B1C-5A2F-4C3B-9D1E-7F6A5B4C3D2G","id":"a","tool":"t","arguments":{}})",
      // Not an object at all.
      R"([1,"0E7D3B1C-5A2F-4C3B-9D1E-7F6A5B4C3D2E","a","t",{}])",
      R"(null)",
  });
}

TEST(AutomationRequest, RefusesToWriteNonFiniteArguments) {
  const AutomationRequest request(
      connection, "edit_document",
      Object{{"delta", Array{1, std::numeric_limits<double>::infinity()}}});
  EXPECT_THROW((void)request.json(), AutomationFailure);
  try {
    (void)request.canonicalData();
    ADD_FAILURE() << "written";
  } catch (const AutomationFailure& failure) {
    EXPECT_EQ(failure.code, "INVALID_ARGUMENT");
    EXPECT_EQ(failure.message, "Numbers must be finite.");
  }
}

// AutomationImage

TEST(AutomationImage, StoresStandardPaddedBase64) {
  struct Row {
    QByteArray bytes;
    const char* data;
  };
  const std::vector<Row> rows = {
      {QByteArray(), ""},
      {QByteArray("a"), "YQ=="},
      {QByteArray("ab"), "YWI="},
      {QByteArray("abc"), "YWJj"},
      {QByteArray("\xfb\xff\xbf", 3), "+/+/"},
      // Longer than a MIME line: still one line.
      {QByteArray(58, 'x'),
       "eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eA=="},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.data);
    const AutomationImage image(row.bytes);
    EXPECT_EQ(image.data, row.data);
    EXPECT_EQ(image.mimeType, "image/png");
  }
  EXPECT_EQ(AutomationImage(QByteArray("abc"), "image/jpeg").mimeType, "image/jpeg");
}

TEST(AutomationImage, WritesAndReadsItsTwoMembers) {
  const AutomationImage image(QByteArray("\xfb\xff\xbf", 3), "image/jpeg");
  expectEncodings({{"image", image.json(), image.canonicalData(),
                    R"({"data":"+\/+\/","mimeType":"image\/jpeg"})",
                    R"({"data":"+/+/","mimeType":"image/jpeg"})"}});
  EXPECT_EQ(AutomationImage::fromJson(image.json()), image);
  // Neither member is validated when read.
  const AutomationImage unchecked = AutomationImage::fromJson(R"({"mimeType":"x","data":"!!"})");
  EXPECT_EQ(unchecked.data, "!!");
  EXPECT_EQ(unchecked.mimeType, "x");
  expectDecodingFails<AutomationImage>({
      R"({"data":"YQ=="})",
      R"({"mimeType":"image/png"})",
      R"({"data":null,"mimeType":"image/png"})",
      R"({"data":"YQ==","mimeType":1})",
      R"("YQ==")",
  });
}

// AutomationResponse

TEST(AutomationResponse, WritesOptionalMembersOnlyWhenPresent) {
  const AutomationResponse bare("r1");
  const AutomationResponse nullResult("r2", AutomationValue(nullptr));
  const AutomationResponse full(
      "r3", AutomationValue(Object{{"document_id", "D"}, {"path", "/x"}}),
      {AutomationImage(QByteArray("ab")), AutomationImage(QByteArray("abc"), "image/jpeg")},
      AutomationFailure("TIMEOUT", "Timed out.", Committed::yes, Retryable::no));
  const AutomationResponse unreadable(
      "", std::nullopt, {},
      AutomationFailure("INVALID_REQUEST", "The request is malformed.", Committed::no,
                        Retryable::no));
  EXPECT_EQ(bare.version, 1);
  expectEncodings({
      {"bare", bare.json(), bare.canonicalData(), R"({"version":1,"id":"r1","images":[]})",
       R"({"id":"r1","images":[],"version":1})"},
      {"null result", nullResult.json(), nullResult.canonicalData(),
       R"({"version":1,"id":"r2","result":null,"images":[]})",
       R"({"id":"r2","images":[],"result":null,"version":1})"},
      {"full", full.json(), full.canonicalData(),
       R"({"version":1,"id":"r3","result":{"document_id":"D","path":"\/x"},"images":[{"data":"YWI=","mimeType":"image\/png"},{"data":"YWJj","mimeType":"image\/jpeg"}],"error":{"code":"TIMEOUT","message":"Timed out.","committed":true,"retryable":false}})",
       R"({"error":{"code":"TIMEOUT","committed":true,"message":"Timed out.","retryable":false},"id":"r3","images":[{"data":"YWI=","mimeType":"image/png"},{"data":"YWJj","mimeType":"image/jpeg"}],"result":{"document_id":"D","path":"/x"},"version":1})"},
      {"unreadable", unreadable.json(), unreadable.canonicalData(),
       R"({"version":1,"id":"","images":[],"error":{"code":"INVALID_REQUEST","message":"The request is malformed.","committed":false,"retryable":false}})",
       R"({"error":{"code":"INVALID_REQUEST","committed":false,"message":"The request is malformed.","retryable":false},"id":"","images":[],"version":1})"},
  });
}

TEST(AutomationResponse, RoundTripsAndReadsNullAsAbsent) {
  const AutomationResponse full(
      "r3", AutomationValue(Array{1, "two", Object{{"three", 3.5}}}),
      {AutomationImage(QByteArray("png bytes"))},
      AutomationFailure("CONNECTION_CLOSED", "Closed.", Committed::no, Retryable::yes));
  EXPECT_EQ(AutomationResponse::fromJson(full.json()), full);
  EXPECT_EQ(AutomationResponse::fromJson(full.canonicalData()), full);

  const AutomationResponse nullResult =
      AutomationResponse::fromJson(AutomationResponse("r", AutomationValue(nullptr)).json());
  EXPECT_EQ(nullResult.result, std::nullopt);

  const AutomationResponse read = AutomationResponse::fromJson(
      R"({"images":[],"id":"x","version":3,"result":null,"error":null,"extra":true})");
  EXPECT_EQ(read.version, 3);
  EXPECT_EQ(read.id, "x");
  EXPECT_EQ(read.result, std::nullopt);
  EXPECT_EQ(read.error, std::nullopt);
  EXPECT_TRUE(read.images.empty());
}

TEST(AutomationResponse, ReadsStrictly) {
  expectDecodingFails<AutomationResponse>({
      R"({"id":"x","images":[]})",
      R"({"version":1,"images":[]})",
      R"({"version":1,"id":"x"})",
      R"({"version":1,"id":"x","images":null})",
      R"({"version":1,"id":"x","images":{}})",
      R"({"version":"1","id":"x","images":[]})",
      R"({"version":1.25,"id":"x","images":[]})",
      R"({"version":1,"id":null,"images":[]})",
      R"({"version":1,"id":"x","images":[{"data":"YQ=="}]})",
      R"({"version":1,"id":"x","images":["YQ=="]})",
      R"({"version":1,"id":"x","images":[],"error":{"code":"C","message":"m","committed":false}})",
      R"({"version":1,"id":"x","images":[],"error":"TIMEOUT"})",
      R"({"version":1,"id":"x","images":[],"result":{"n":-1e999}})",
  });
}

TEST(AutomationResponse, RefusesToWriteANonFiniteResult) {
  const AutomationResponse response(
      "r", AutomationValue(Object{{"n", std::numeric_limits<double>::quiet_NaN()}}));
  EXPECT_THROW((void)response.json(), AutomationFailure);
  EXPECT_THROW((void)response.canonicalData(), AutomationFailure);
}

TEST(AutomationWire, DecodingErrorsNameTheOffendingMember) {
  const std::vector<std::pair<const char*, std::string>> rows = {
      {R"({"version":1,"id":"x","images":[{"data":"YQ==","mimeType":2}]})", "images[0]"},
      {R"({"version":1,"id":"x","images":[],"error":{"code":"C","message":"m","committed":1,"retryable":false}})",
       "error"},
  };
  for (const auto& [json, prefix] : rows) {
    SCOPED_TRACE(json);
    try {
      (void)AutomationResponse::fromJson(json);
      ADD_FAILURE() << "read";
    } catch (const DecodingError& error) {
      EXPECT_EQ(error.path().rfind(prefix, 0), 0u) << error.path();
    }
  }
}

}  // namespace
}  // namespace quillmark
