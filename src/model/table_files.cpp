#include "model/table_files.h"

#include <filesystem>
#include <utility>

#include "model/record_sizes.h"
#include "platform/archive.h"

namespace {

constexpr std::int32_t kTableFileVersion = 10;

// Opens the file as a loading archive. Missing when there is nothing at the
// path; Damaged when something is there that cannot be read.
TableFileStatus OpenArchive(const std::string& path, CArchive& ar, std::string* why)
{
    std::error_code ec;
    if (path.empty() || !std::filesystem::exists(path, ec)) return TableFileStatus::Missing;
    if (!CArchive::LoadFile(path, ar, why)) return TableFileStatus::Damaged;
    return TableFileStatus::Read;
}

// A plain list in the storing direction; the records write themselves.
template <class T>
void WriteList(CArchive& ar, const OwningList<T>& list)
{
    ar.WriteCount(list.size());
    for (const auto& rec : list) rec->Serialize(ar);
}

// A table file is read whole: bytes after its last record make it damaged.
TableFileStatus Finish(CArchive& ar, std::string* why)
{
    ar.RequireEnd();
    if (!ar.Failed()) return TableFileStatus::Read;
    if (why) *why = ar.FailReason();
    return TableFileStatus::Damaged;
}

}  // namespace

std::string DamagedTableMessage(const std::string& fileName)
{
    return "文件" + fileName + "已损坏,未能读入!";
}

TableFileStatus ReadProgramFile(const std::string& path, OwningList<CZJO>& rows, std::string* why)
{
    CArchive ar;
    if (auto status = OpenArchive(path, ar, why); status != TableFileStatus::Read) return status;
    ar.ReadInt32();  // version, not tested
    ar.ReadInt32();  // second value, not tested
    OwningList<CZJO> read;
    SerializePlainList(ar, read, kMinProgramRowBytes);
    const auto status = Finish(ar, why);
    if (status == TableFileStatus::Read) rows = std::move(read);
    return status;
}

TableFileStatus ReadItemTableFile(const std::string& path, OwningList<CQDXMO>& items,
                                  std::string* why)
{
    CArchive ar;
    if (auto status = OpenArchive(path, ar, why); status != TableFileStatus::Read) return status;
    ar.ReadInt32();  // version, not tested
    OwningList<CQDXMO> read;
    SerializePlainList(ar, read, kMinBillItemBytes);
    const auto status = Finish(ar, why);
    if (status == TableFileStatus::Read) items = std::move(read);
    return status;
}

TableFileStatus ReadRateFile(const std::string& path, RateGroups& groups, std::string* why)
{
    CArchive ar;
    if (auto status = OpenArchive(path, ar, why); status != TableFileStatus::Read) return status;
    ar.ReadInt32();  // version, not tested
    RateGroups read;
    for (auto& group : read) SerializePlainList(ar, group, kMinRateBytes);
    const auto status = Finish(ar, why);
    if (status == TableFileStatus::Read) groups = std::move(read);
    return status;
}

bool WriteProgramFile(const std::string& path, const OwningList<CZJO>& rows, std::string* error)
{
    CArchive ar;
    ar.WriteInt32(kTableFileVersion);
    ar.WriteInt32(0);
    WriteList(ar, rows);
    return ar.SaveToFile(path, error);
}

bool WriteItemTableFile(const std::string& path, const OwningList<CQDXMO>& items,
                        std::string* error)
{
    CArchive ar;
    ar.WriteInt32(kTableFileVersion);
    WriteList(ar, items);
    return ar.SaveToFile(path, error);
}

bool WriteRateFile(const std::string& path, const RateGroups& groups, std::string* error)
{
    CArchive ar;
    ar.WriteInt32(kTableFileVersion);
    for (const auto& group : groups) WriteList(ar, group);
    return ar.SaveToFile(path, error);
}
