#include "app/render/pdfmodule.h"

#include <type_traits>

#include "app/render/reportpdf.h"

// The type check: the entry has the type the loader casts it to.
static_assert(std::is_same_v<decltype(&VelmoRenderReportPdf), PdfModuleEntry>);

extern "C" __attribute__((visibility("default"))) bool VelmoRenderReportPdf(const ReportSnapshot& report,
                                                                            const std::string& path,
                                                                            std::string* error) {
    return RenderReportPdf(report, path, error);
}
