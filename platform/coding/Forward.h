#pragma once

namespace quillmark {

struct Date;
class KeyedValue;
class ValueReader;
class KeyedReader;
class DecodingError;
class EncodingError;
class Uuid;
enum class JsonForm;

}  // namespace quillmark
