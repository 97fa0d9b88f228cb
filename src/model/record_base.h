// What every record list of the data model is made of: owning lists (a list
// deletes its records) and code maps beside them that own nothing.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/archive.h"

template <class T>
using OwningList = std::vector<std::unique_ptr<T>>;

// Text key to record; owns nothing.
template <class T>
using CodeMap = std::map<std::string, T*>;

// Plain list: int32 count, then each record's own Serialize, no tag. A record is
// appended only once it has been read whole; a failed read appends nothing more.
template <class T>
void SerializePlainList(CArchive& ar, OwningList<T>& list, std::size_t minBytesPerRecord = 8)
{
    if (ar.IsStoring()) {
        ar.WriteCount(list.size());
        for (auto& rec : list) rec->Serialize(ar);
        return;
    }
    const std::size_t n = ar.ReadCount(minBytesPerRecord);
    for (std::size_t i = 0; i < n && !ar.Failed(); ++i) {
        auto rec = std::make_unique<T>();
        rec->Serialize(ar);
        if (ar.Failed()) break;
        list.push_back(std::move(rec));
    }
}

// Tagged list of records of the given classes (collection count, then tagged
// objects).
void SerializeTaggedList(CArchive& ar, OwningList<CObject>& list,
                         std::initializer_list<const CRuntimeClass*> allowed);
