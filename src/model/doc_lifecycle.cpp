// How a project comes into being, is opened with its password, saved and
// closed, and the default tables a new project takes from 系统库.
#include "model/doc_lifecycle.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "model/application.h"
#include "model/project_doc.h"
#include "model/system_libraries.h"
#include "model/table_files.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "platform/safekeeping/safe_save.h"
#include "platform/text.h"

namespace {

std::string FileNameOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string CurrentBytes(CKORVANTEDoc& doc, std::vector<std::string>* lost = nullptr)
{
    CArchive ar;
    doc.Serialize(ar);
    if (lost) *lost = ar.LostCharacters();
    const auto& b = ar.Buffer();
    return std::string(b.begin(), b.end());
}

// The bytes that tell whether the person changed the project: the file's, with
// every row closed. Which parts and items are open is how the project is
// looked at, not a change of it; the file still keeps it when saved.
std::string ComparedBytes(CKORVANTEDoc& doc)
{
    std::vector<std::pair<std::int32_t*, std::int32_t>> kept;
    auto close = [&kept](std::int32_t& kind) {
        kept.emplace_back(&kind, kind);
        kind &= ~1;
    };
    for (auto& part : doc.m_pPartList) {
        close(part->m_nKind);
        for (auto& item : part->m_pBillItems) close(item->m_nKind);
    }
    for (auto* list : {&doc.m_pMeasure2List, &doc.m_pSporadicList})
        for (auto& item : *list) close(item->m_nKind);
    std::string bytes = CurrentBytes(doc);
    for (const auto& [kind, value] : kept) *kind = value;
    return bytes;
}

bool EndsWithProjectExtension(const std::string& name)
{
    const std::string ext = kProjectExtension;
    return name.size() >= ext.size() && SameNameNoCase(name.substr(name.size() - ext.size()), ext);
}

// The program's sentence naming the file, and below it why the save failed.
std::string SaveFailedMessage(const std::string& path, const std::string& why)
{
    return "不能保存工程文件" + path + "!" + SaveReasonLine(why);
}

std::string OpenFailedMessage(const std::string& path)
{
    return "不能打开工程文件" + path + "!";
}

}  // namespace

// ---- RecentFileList ----

void RecentFileList::Add(const std::string& path)
{
    if (path.empty()) return;
    Put(path);
    m_changes.push_back({true, path});
}

void RecentFileList::Remove(const std::string& path)
{
    Erase(path);
    m_changes.push_back({false, path});
}

void RecentFileList::SetPaths(std::vector<std::string> paths)
{
    m_paths.clear();
    m_changes.clear();
    for (auto it = paths.rbegin(); it != paths.rend(); ++it)
        if (!it->empty()) Put(*it);
}

const std::vector<std::string>& RecentFileList::MergeInto(std::vector<std::string> stored)
{
    std::vector<Change> changes = std::move(m_changes);
    SetPaths(std::move(stored));
    for (const Change& c : changes) {
        if (c.added) Put(c.path);
        else Erase(c.path);
    }
    return m_paths;
}

void RecentFileList::Put(const std::string& path)
{
    Erase(path);
    m_paths.insert(m_paths.begin(), path);
    if (m_paths.size() > kMaxEntries) m_paths.resize(kMaxEntries);
}

void RecentFileList::Erase(const std::string& path)
{
    m_paths.erase(std::remove(m_paths.begin(), m_paths.end(), path), m_paths.end());
}

std::string ProjectNameFromPath(const std::string& path)
{
    const std::string name = FileNameOf(path);
    const std::size_t extLength = std::char_traits<char>::length(kProjectExtension);
    // A name that is nothing but the extension (".vq5") keeps it.
    if (name.size() <= extLength || !EndsWithProjectExtension(name)) return name;
    return name.substr(0, name.size() - extLength);
}

std::string WithProjectExtension(const std::string& path)
{
    if (EndsWithProjectExtension(FileNameOf(path))) return path;
    // A name typed with a dot at its end ("工程.") meant the dot of the extension.
    if (!path.empty() && path.back() == '.') return path + (kProjectExtension + 1);
    return path + kProjectExtension;
}

std::string HeldByAnotherProjectMessage(const std::string& path, const std::string& project)
{
    return "工程文件" + path + "\n已在工程“" + project +
           "”的窗口中打开，不能保存到这个文件。\n请另选一个文件名。";
}

std::string LostCharactersQuestion(const std::vector<std::string>& characters)
{
    std::string names;
    for (const std::string& c : characters) names += "“" + c + "”";
    return "工程中有文件不能保存的字符" + names + "，保存后它们会变成“?”。\n仍然保存吗？";
}

// ---- The lifecycle ----

bool CKORVANTEDoc::OnNewDocument()
{
    // The start-up's own New makes no project.
    if (m_env.app && m_env.app->m_bSkipFirstNew) {
        m_env.app->m_bSkipFirstNew = 0;
        m_bReady = 0;
        return false;
    }
    if (m_env.libs) ++m_env.libs->m_nDocCount;
    m_bReady = 1;

    auto part = std::make_unique<CWNBFO>();
    part->m_strName = "部分";
    part->m_strCategory = "建筑二类";
    if (m_env.libs) {
        const auto& civilTemplates = m_env.libs->m_pMeasureTemplates[1];
        if (civilTemplates.size() >= 2) part->m_pMeasure1->CopyFrom(*civilTemplates[1]);
    }
    m_pPartList.push_back(std::move(part));

    LoadDefaultMeasure2();
    LoadDefaultRates();
    LoadMeasureProgram();
    LoadOtherProgram();
    LoadDefaultSporadic();
    LoadFeeProgram();
    LoadCostProgram();

    // Written only now, so the file on disk opens as the whole new project. A
    // cancelled dialog leaves the project without a file, still to be saved.
    SetModifiedFlag();
    SaveWithDialog();
    return true;
}

bool CKORVANTEDoc::OnOpenDocument(const std::string& requested)
{
    // The file is looked up without regard to the case of its name.
    const std::string path = ResolvePathForWrite(requested);
    if (!LoadFile(path)) {
        if (m_env.prompts) m_env.prompts->Message(OpenFailedMessage(requested));
        m_bReady = 0;
        return false;
    }
    m_bReady = 1;
    if (m_nPassword != 0) {
        long typed = 0;
        if (!m_env.prompts || !m_env.prompts->AskPassword(kProjectPasswordCaption, &typed)) {
            if (m_env.prompts) m_env.prompts->Message(kPasswordCancelled);
            m_bReady = 0;
        } else if (typed != m_nPassword) {
            m_env.prompts->Message(kPasswordWrong);
            m_bReady = 0;
        }
    }
    if (!m_bReady) {
        // A refused project keeps nothing of its file in memory.
        static_cast<ProjectDocData&>(*this) = ProjectDocData();
        return false;
    }
    if (m_env.libs) ++m_env.libs->m_nDocCount;
    // The project is open: now it may be told that its price file is damaged.
    if (!InfoPriceProblem().empty() && m_env.prompts) m_env.prompts->Message(InfoPriceProblem());
    m_strPathName = path;
    if (m_env.recentFiles) m_env.recentFiles->Add(path);
    m_strSavedBytes = ComparedBytes(*this);
    m_bModified = false;
    return true;
}

bool CKORVANTEDoc::OnSaveDocument(const std::string&)
{
    if (SaveWithDialog() != SaveOutcome::Saved) return false;
    // The project took the file's name: every window shows it.
    UpdateAllViews(nullptr);
    return true;
}

SaveOutcome CKORVANTEDoc::SaveWithDialog()
{
    if (!m_env.prompts) return SaveOutcome::Cancelled;
    const std::string name = m_strProjectName.empty() ? kNewProjectName : m_strProjectName;
    const std::string proposed = name + kProjectExtension;
    const std::string folder = FolderOf(m_strPathName);
    std::string start = folder.empty() ? proposed : folder + "/" + proposed;
    std::string file;
    std::string written;
    for (;;) {
        std::string chosen;
        if (!m_env.prompts->ChooseSaveFile("另存为", start, kProjectDefaultExt, kProjectFilter, &chosen))
            return SaveOutcome::Cancelled;
        // The dialog adds the extension only to a name without a dot, and asked
        // about replacing the name as chosen.
        file = WithProjectExtension(chosen);
        start = file;
        // The save replaces an existing file whatever the case of its name: that
        // file is the one written, and the one the project and the recent list name.
        written = ResolvePathForWrite(file);
        const std::string holder = m_env.projectHolding ? m_env.projectHolding(this, written) : std::string();
        if (!holder.empty()) {
            m_env.prompts->Message(HeldByAnotherProjectMessage(written, holder));
            continue;
        }
        if (file != chosen) {
            const std::string question = ReplaceQuestion(file);
            if (!question.empty() && m_env.prompts->AskYesNo(question) != IPrompts::Yes) continue;
        }
        // The project takes its name from the file: a name the project file
        // cannot keep would come back as another.
        const TypedTextCheck nameCheck = CheckTypedText(ProjectNameFromPath(file), false);
        if (!nameCheck.accepted) {
            m_env.prompts->Message(nameCheck.message);
            continue;
        }
        const std::string refused = m_env.claimForWrite ? m_env.claimForWrite(this, written) : std::string();
        if (!refused.empty()) {
            m_env.prompts->Message(refused);
            continue;
        }
        break;
    }

    // The file carries the new name; the project takes it only once written.
    const std::string oldName = m_strProjectName;
    m_strProjectName = ProjectNameFromPath(file);
    if (!m_views.empty()) m_views.front()->SettleStoredFigures();
    std::vector<std::string> lost;
    const std::string bytes = CurrentBytes(*this, &lost);
    if (!lost.empty() && m_env.prompts->AskYesNo(LostCharactersQuestion(lost)) != IPrompts::Yes) {
        m_strProjectName = oldName;
        return SaveOutcome::Cancelled;
    }
    std::string why;
    if (!SafeSave(written, std::string_view(bytes), &why)) {
        m_strProjectName = oldName;
        m_env.prompts->Message(SaveFailedMessage(written, why));
        return SaveOutcome::Failed;
    }
    m_strPathName = written;
    if (m_env.recentFiles) m_env.recentFiles->Add(written);
    m_strSavedBytes = ComparedBytes(*this);
    m_bModified = false;
    return SaveOutcome::Saved;
}

bool CKORVANTEDoc::OnCloseDocument()
{
    if (!m_bReady) return true;  // never counted, nothing to keep
    if (IsModified()) {
        if (SaveWithDialog() != SaveOutcome::Saved) {
            const bool closeAnyway = m_env.prompts &&
                m_env.prompts->AskYesNo(kCloseUnsavedQuestion) == IPrompts::Yes;
            if (!closeAnyway) return false;
        }
    }
    if (m_env.libs) --m_env.libs->m_nDocCount;
    m_bReady = 0;
    return true;
}

bool CKORVANTEDoc::IsModified()
{
    if (m_bModified || m_strPathName.empty()) return true;
    return ComparedBytes(*this) != m_strSavedBytes;
}

void CKORVANTEDoc::TakeUnchangedState()
{
    m_strSavedBytes = ComparedBytes(*this);
}

// ---- Default tables ----

namespace {

// The path of a default table in 系统库 (any letter case); empty when there is
// no such file or no folder.
std::string DefaultTablePath(const DocEnvironment& env, const std::string& name)
{
    if (!env.app) return {};
    return FindFileNoCase(env.app->m_strLibDir, name);
}

// Reads one default table into a fresh list. Missing: the table stays as it
// was. Damaged: the table is emptied and the file named in one message. Read:
// the table takes the list.
template <class List, class Reader, class Take>
void LoadDefaultTable(CKORVANTEDoc& doc, const std::string& name, Reader read, Take take)
{
    const std::string path = DefaultTablePath(doc.m_env, name);
    List list{};
    const TableFileStatus status = read(path, list);
    if (status == TableFileStatus::Missing) return;
    if (status == TableFileStatus::Damaged) {
        list = List{};
        if (doc.m_env.prompts) doc.m_env.prompts->Message(DamagedTableMessage(name));
    }
    // Whether the project changed is what its file would hold now against
    // what it was saved with: a table read again as it was changes nothing.
    take(std::move(list));
}

}  // namespace

void CKORVANTEDoc::LoadDefaultMeasure2()
{
    LoadDefaultTable<OwningList<CQDXMO>>(
        *this, kDefaultMeasure2File,
        [](const std::string& p, OwningList<CQDXMO>& l) { return ReadItemTableFile(p, l); },
        [this](OwningList<CQDXMO>&& l) {
            ClearMeasure2Items();
            m_pMeasure2List = std::move(l);
        });
}

void CKORVANTEDoc::LoadDefaultSporadic()
{
    LoadDefaultTable<OwningList<CQDXMO>>(
        *this, kDefaultSporadicFile,
        [](const std::string& p, OwningList<CQDXMO>& l) { return ReadItemTableFile(p, l); },
        [this](OwningList<CQDXMO>&& l) {
            ClearSporadicItems();
            m_pSporadicList = std::move(l);
        });
}

void CKORVANTEDoc::LoadDefaultRates()
{
    LoadDefaultTable<RateGroups>(
        *this, kDefaultRatesFile,
        [](const std::string& p, RateGroups& g) { return ReadRateFile(p, g); },
        [this](RateGroups&& groups) {
            ClearRateLists();
            for (int i = 0; i < kRateListCount; ++i) {
                m_pRateLists[i] = std::move(groups[i]);
                for (auto& rate : m_pRateLists[i]) m_mapRates[i][rate->m_strName] = rate.get();
            }
        });
}

namespace {

void TakeProgram(OwningList<CZJO>& list, CodeMap<CZJO>& map, OwningList<CZJO>&& rows)
{
    map.clear();
    list = std::move(rows);
    for (auto& row : list) map[row->m_strCode] = row.get();
}

}  // namespace

void CKORVANTEDoc::LoadMeasureProgram()
{
    LoadDefaultTable<OwningList<CZJO>>(
        *this, m_strProgFiles[kProgMeasure],
        [](const std::string& p, OwningList<CZJO>& l) { return ReadProgramFile(p, l); },
        [this](OwningList<CZJO>&& l) {
            TakeProgram(m_pMeasureProg, m_mapProgRows[kProgMeasure], std::move(l));
        });
}

void CKORVANTEDoc::LoadOtherProgram()
{
    LoadDefaultTable<OwningList<CZJO>>(
        *this, m_strProgFiles[kProgOther],
        [](const std::string& p, OwningList<CZJO>& l) { return ReadProgramFile(p, l); },
        [this](OwningList<CZJO>&& l) {
            TakeProgram(m_pOtherProg, m_mapProgRows[kProgOther], std::move(l));
        });
}

void CKORVANTEDoc::LoadFeeProgram()
{
    LoadDefaultTable<OwningList<CZJO>>(
        *this, m_strProgFiles[kProgFee],
        [](const std::string& p, OwningList<CZJO>& l) { return ReadProgramFile(p, l); },
        [this](OwningList<CZJO>&& l) {
            TakeProgram(m_pFeeProg, m_mapProgRows[kProgFee], std::move(l));
        });
}

void CKORVANTEDoc::LoadCostProgram()
{
    LoadDefaultTable<OwningList<CZJO>>(
        *this, m_strProgFiles[kProgCost],
        [](const std::string& p, OwningList<CZJO>& l) { return ReadProgramFile(p, l); },
        [this](OwningList<CZJO>&& l) {
            TakeProgram(m_pCostProg, m_mapProgRows[kProgCost], std::move(l));
        });
}
