/*
 * Exports the two PDF renderers under unmangled C names, so velmo-cli can find them in the module
 * by the names declared in pdfmodule.h; each entry only forwards to its renderer. The
 * static_asserts fail the build if an entry's signature ever drifts from the pointer type the
 * loader casts it to.
 */
#include "app/render/pdfmodule.h"

#include <type_traits>

#include "app/render/labelrender.h"
#include "app/render/reportpdf.h"

// The type checks: each entry has the type the loader casts it to.
static_assert(std::is_same_v<decltype(&VelmoRenderReportPdf), PdfModuleEntry>);
static_assert(std::is_same_v<decltype(&VelmoRenderLabelsPdf), LabelsModuleEntry>);

extern "C" __attribute__((visibility("default"))) bool VelmoRenderReportPdf(const ReportSnapshot& report,
                                                                            const std::string& path,
                                                                            std::string* error) {
    return RenderReportPdf(report, path, error);
}

extern "C" __attribute__((visibility("default"))) bool VelmoRenderLabelsPdf(const sLabelJob& job,
                                                                            const std::string& path, sLabelCount* count,
                                                                            std::string* error) {
    return RenderLabelsPdf(job, path, count, error);
}
