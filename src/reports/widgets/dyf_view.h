// CDYFView: the print host of a print master window. It prepares the printer
// for the report shown (its orientation) and hands every page to the report
// grid: the print preview, the print with its dialog, and PDF files for the
// tools, tests and benchmarks.
#pragma once
#include <QObject>
#include <QString>
#include <functional>

class CGridPainter;
class CKORVANTEDoc;
class CPrintInfo;
class CReportGrid;
class CXTGridCtrl;
class IPrompts;
class QPagedPaintDevice;
class QPrinter;
class QWidget;

inline constexpr const char* kPreviewFailed = "命令失败。";
inline constexpr const char* kPrintJobFailed = "无法启动打印作业。";

class CDYFView : public QObject {
    Q_OBJECT
public:
    // `printer` gives the application's printer (打印设置); it may give null
    // when no printer is known.
    CDYFView(std::function<QPrinter*()> printer, IPrompts& prompts, QObject* parent = nullptr);

    int m_bPreview = 0;                 // 1 once a preview was started
    CKORVANTEDoc* m_pDoc = nullptr;     // the project
    CReportGrid* m_pGrid = nullptr;     // the report grid of the print master
    CXTGridCtrl* m_pView = nullptr;     // the project view's calculation grid

    // The modal print preview of the report shown; false when it cannot start.
    bool PrintPreview(QWidget* parent = nullptr);
    // The print dialog (pages 1 to the page count; printed to a file, the
    // report's own file name is offered) and the print.
    void DoFilePrint(QWidget* parent = nullptr);
    // Prints the pages the print dialog left chosen on `printer`. Printed to a
    // file, the file is written as a save is: one the person may not write
    // stays as it is, a failed print leaves the old file whole, and the
    // person is told why. False when nothing was printed.
    bool PrintChosenPages(QPrinter& printer);
    // Writes the report shown as a PDF file in its orientation, as a save
    // writes; false (and said why) when the file cannot be written.
    bool PrintToPdf(const QString& path);

    // Takes the report's orientation onto the printer; false without a printer.
    bool OnPreparePrinting(QPrinter* printer);
    // The page count and printer font, one page, the end: the report grid's.
    void OnBeginPrinting(CGridPainter* pDC, CPrintInfo* pInfo);
    void OnPrint(CGridPainter* pDC, CPrintInfo* pInfo);
    void OnEndPrinting(CGridPainter* pDC, CPrintInfo* pInfo);
    // Prints pages from..to (0, 0: all) onto a device whose painter is begun
    // here; returns the number of pages printed, -1 when the painter could
    // not begin.
    int PrintPages(QPagedPaintDevice& device, int from = 0, int to = 0);
    // Pages the report shown takes on the printer's paper.
    int CountPages(QPrinter& printer);
    // The name of a print job: the project's name.
    QString DocumentName() const;
    // The file a print to a file offers: "<project>-<report name>.pdf".
    QString PrintFileName();

    // Shows what the report settings could not give the pages laid out so
    // far (bands that left no room), each once; a PDF's writer takes them
    // from the grid itself.
    void SaySettingsMessages();

signals:
    // A preview dialog is up (tests and tools look at it, then close it).
    void previewOpened(QWidget* dialog);

private:
    // Makes the print dialog offer the report's own file name, in the folder
    // printed to last when there was one.
    void OfferFileName(QPrinter& printer);
    // `write` writes the file under a temporary name; what it wrote then
    // replaces `path` through the safe save. Refused before anything is
    // written where the person may not write.
    bool WriteFileThroughTemporary(const QString& path, const std::function<bool(const QString&)>& write);

    std::function<QPrinter*()> m_printer;
    IPrompts& m_prompts;
};
