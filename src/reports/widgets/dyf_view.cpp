#include "reports/widgets/dyf_view.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>

#include "model/project_doc.h"
#include "platform/prompts.h"
#include "platform/safekeeping/safe_save.h"
#include "platform/widgets/grid_painter.h"
#include "reports/report_grid.h"
#include "reports/report_settings.h"
#include "reports/widgets/report_printer.h"

namespace {

// Measures in the printer's fonts as a page would, on the printer's page size,
// without starting a print job.
class MeasuringPainter : public QtGridPainter {
public:
    MeasuringPainter(QPainter& painter, GridSize page) : QtGridPainter(painter, nullptr, true), m_page(page) {}
    GridSize DeviceSize() const override { return m_page; }

private:
    GridSize m_page;
};

}  // namespace

CDYFView::CDYFView(std::function<QPrinter*()> printer, IPrompts& prompts, QObject* parent)
    : QObject(parent), m_printer(std::move(printer)), m_prompts(prompts)
{
}

QString CDYFView::DocumentName() const
{
    return m_pDoc ? QString::fromStdString(m_pDoc->m_strProjectName) : QString();
}

bool CDYFView::OnPreparePrinting(QPrinter* printer)
{
    if (!printer || !m_pGrid) return false;
    // Every print and preview takes the orientation of the report it shows.
    printer->setPageOrientation(m_pGrid->m_bPortrait ? QPageLayout::Portrait : QPageLayout::Landscape);
    printer->setDocName(DocumentName());
    return true;
}

void CDYFView::OnBeginPrinting(CGridPainter* pDC, CPrintInfo* pInfo)
{
    if (m_pGrid) m_pGrid->OnBeginPrinting(pDC, pInfo);
}

void CDYFView::OnPrint(CGridPainter* pDC, CPrintInfo* pInfo)
{
    if (m_pGrid) m_pGrid->OnPrint(pDC, pInfo);
}

void CDYFView::OnEndPrinting(CGridPainter* pDC, CPrintInfo* pInfo)
{
    if (m_pGrid) m_pGrid->OnEndPrinting(pDC, pInfo);
}

int CDYFView::PrintPages(QPagedPaintDevice& device, int from, int to)
{
    if (!m_pGrid) return 0;
    QPainter painter;
    if (!painter.begin(&device)) return -1;
    QtGridPainter dc(painter, nullptr, true);
    CPrintInfo info;
    info.m_bPreview = m_bPreview != 0;
    OnBeginPrinting(&dc, &info);
    const int last = info.GetMaxPage();
    const int first = from > 0 ? std::max(from, 1) : 1;
    const int end = to > 0 ? std::min(to, last) : last;
    int printed = 0;
    for (int page = first; page <= end; ++page) {
        if (printed > 0) device.newPage();
        painter.resetTransform();
        painter.setWindow(QRect(QPoint(0, 0), QSize(device.width(), device.height())));
        painter.setViewport(QRect(QPoint(0, 0), QSize(device.width(), device.height())));
        info.m_nCurPage = page;
        OnPrint(&dc, &info);
        ++printed;
    }
    OnEndPrinting(&dc, &info);
    painter.end();
    return printed;
}

int CDYFView::CountPages(QPrinter& printer)
{
    if (!m_pGrid) return 0;
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    QImage scratch(1, 1, QImage::Format_RGB32);
    QPainter painter(&scratch);
    MeasuringPainter dc(painter, {page.width(), page.height()});
    CPrintInfo info;
    OnBeginPrinting(&dc, &info);
    OnEndPrinting(&dc, &info);
    return info.GetMaxPage();
}

void CDYFView::SaySettingsMessages()
{
    if (!m_pGrid) return;
    std::string text;
    for (const std::string& message : m_pGrid->TakeSettingsMessages()) text += (text.empty() ? "" : "\n") + message;
    if (!text.empty()) m_prompts.Message(text);
}

bool CDYFView::PrintPreview(QWidget* parent)
{
    m_bPreview = 1;
    QPrinter* printer = m_printer ? m_printer() : nullptr;
    if (!OnPreparePrinting(printer)) {
        m_prompts.Message(kPreviewFailed);
        return false;
    }
    // The pages laid out once before the preview shows, so that what the
    // settings could not give is said before, not over, the pages.
    CountPages(*printer);
    SaySettingsMessages();
    QPrintPreviewDialog dlg(printer, parent);
    dlg.setWindowTitle(QStringLiteral("打印预视 - ") + DocumentName());
    // Large enough to read a page; the person may maximise it.
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        dlg.resize(screen->availableGeometry().size() * 0.85);
    // The preview opens in the report's orientation; from there its portrait
    // and landscape buttons turn the printer, and every repaint lays the pages
    // out on the paper as it now stands.
    connect(&dlg, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) {
        if (PrintPages(*p) < 0) m_prompts.Message(kPrintJobFailed);
    });
    // The preview's print button closes the preview and runs the print
    // command on the same printer, so it prints what the preview showed,
    // and a print to a file is written as the print command writes it.
    bool print = false;
    const QString printText = QCoreApplication::translate("QPrintPreviewDialog", "Print");
    for (QAction* action : dlg.findChildren<QAction*>()) {
        if (action->text() != printText) continue;
        disconnect(action, nullptr, &dlg, nullptr);
        connect(action, &QAction::triggered, &dlg, [&dlg, &print] {
            print = true;
            dlg.close();
        });
    }
    QMetaObject::invokeMethod(this, [this, &dlg] { emit previewOpened(&dlg); }, Qt::QueuedConnection);
    dlg.exec();
    SaySettingsMessages();  // another paper or orientation chosen in the preview
    if (print) {
        m_bPreview = 0;
        DoFilePrint(parent);
    }
    return true;
}

QString CDYFView::PrintFileName()
{
    if (!m_pGrid) return {};
    const ReportEntry e = ReadReportEntry(m_pGrid->m_nReportId, *m_pGrid->Settings());
    return QString::fromStdString(ReportFileName(m_pDoc ? m_pDoc->m_strProjectName : std::string(), e.name));
}

void CDYFView::OfferFileName(QPrinter& printer)
{
    const QString name = PrintFileName();
    // The dialog proposes the document's name, less what follows its last
    // dot, as the file: the name with its extension stays whole.
    printer.setDocName(name);
    // Printed to a file before, the dialog offers that file again: the
    // report's own in the same folder instead, so one report's file is not
    // offered for the next.
    const QString previous = printer.outputFileName();
    if (!previous.isEmpty()) printer.setOutputFileName(QFileInfo(previous).dir().filePath(name));
}

void CDYFView::DoFilePrint(QWidget* parent)
{
    QPrinter* printer = m_printer ? m_printer() : nullptr;
    if (!OnPreparePrinting(printer)) return;
    const int pages = std::max(CountPages(*printer), 1);
    SaySettingsMessages();
    printer->setFromTo(1, pages);
    OfferFileName(*printer);
    QPrintDialog dlg(printer, parent);
    dlg.setMinMax(1, pages);
    dlg.setOption(QAbstractPrintDialog::PrintToFile, true);
    dlg.setOption(QAbstractPrintDialog::PrintSelection, false);
    const bool accepted = dlg.exec() == QDialog::Accepted;
    printer->setDocName(DocumentName());  // the print job bears the project's name
    if (!accepted) return;
    PrintChosenPages(*printer);
    SaySettingsMessages();
}

bool CDYFView::PrintChosenPages(QPrinter& printer)
{
    const int from = printer.fromPage(), to = printer.toPage();
    const QString file = printer.outputFileName();
    if (file.isEmpty()) {
        if (PrintPages(printer, from, to) >= 0) return true;
        m_prompts.Message(kPrintJobFailed);
        return false;
    }
    // Printed to a file: the printer writes a file of its own, which then
    // takes the chosen file's place as every save does.
    return WriteFileThroughTemporary(file, [&](const QString& temporary) {
        printer.setOutputFileName(temporary);
        const bool printed = PrintPages(printer, from, to) >= 0;
        printer.setOutputFileName(file);
        if (!printed) m_prompts.Message(kPrintJobFailed);
        return printed;
    });
}

bool CDYFView::WriteFileThroughTemporary(const QString& path, const std::function<bool(const QString&)>& write)
{
    // The writer fills the save's temporary file by its name, as the workbook
    // writer does; a file or folder the person may not write is refused
    // before anything is printed.
    const std::string target = path.toStdString();
    SafeSaveFile save;
    std::string error;
    if (save.Open(target, &error)) {
        if (!write(QString::fromStdString(save.TempPath()))) return false;  // the writer said why
        if (save.Commit(&error)) return true;
    }
    m_prompts.Message("不能保存文件" + target + "!" + SaveReasonLine(error));
    return false;
}

bool CDYFView::PrintToPdf(const QString& path)
{
    if (!m_pGrid) return false;
    // The window's print to a file, on a printer as the application's starts.
    const std::unique_ptr<QPrinter> printer = NewReportPrinter();
    printer->setOutputFormat(QPrinter::PdfFormat);
    OnPreparePrinting(printer.get());
    printer->setCreator(QStringLiteral("岚澈工程计价"));
    printer->setOutputFileName(path);
    return PrintChosenPages(*printer);
}
