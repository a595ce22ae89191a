// TJsonPull: reads the values of a JSON file that a first reading with the
// document parser has already checked whole, from any offset where a value
// or an array's element begins, a block of the file at a time. A large
// file's records are read this way while a report runs, one after another,
// so that no more of the document than one record is ever in memory.
//
// Since the file was checked, the reading here is lean: it tells no syntax
// errors apart. A byte that no valid document has at its place means that
// the file changed after it was opened, and raises EDatabaseError "Dataset
// NAME: FILE changed after it was opened".
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace qx {

class TJsonStoreBuilder;

class TJsonPull {
  public:
    TJsonPull(std::string dataSetName, std::string file);
    ~TJsonPull();
    TJsonPull(const TJsonPull&) = delete;
    TJsonPull& operator=(const TJsonPull&) = delete;

    // Reading goes on at byte `offset` of the file.
    void Seek(std::int64_t offset);
    // Reads the value that begins next (after blanks) into `builder`, as
    // the document parser gives it its events.
    void ReadValue(TJsonStoreBuilder& builder);
    // Reads past the value that begins next.
    void SkipValue();
    // After an element of an array: true when another one follows (the ","
    // is read), false at the array's end (its "]" is read).
    bool AnotherElement();

    [[noreturn]] void Changed() const;

  private:
    template <typename Sink>
    void Walk(Sink& sink);
    template <typename Sink>
    void ReadKey(Sink& sink);
    template <typename Sink>
    void ReadNumber(char first, Sink& sink);
    void ReadString(std::string& out);
    void ReadEscape(std::string& out);
    unsigned ReadHex4();
    void Expect(const char* rest);
    bool Refill();
    char Get() {
        if (FAt == FEnd && !Refill()) Changed();
        return *FAt++;
    }
    // The next byte that is no blank, not read yet.
    char PeekPastBlanks();

    std::string FName;
    std::string FFile;
    std::FILE* FStream;
    std::vector<char> FBlock;
    std::int64_t FBlockOffset = 0;  // of FBlock[0] in the file
    const char* FAt = nullptr;
    const char* FEnd = nullptr;
    // Containers open in the value being read: true for an object.
    std::vector<bool> FOpen;
    std::string FText;    // the string or key being read
    std::string FNumber;  // the number being read, as written
    char FDecimalPoint;   // the C library's, which strtod reads
};

}  // namespace qx
