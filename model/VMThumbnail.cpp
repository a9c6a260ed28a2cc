// VM thumbnails: their decoding, and the direct read of one VM's picture into a caller's bitmap.
#include "model/VMThumbnail.h"

#include "model/BlockingCall.h"
#include "model/ExecThread.h"
#include "model/HyperVServerItem.h"
#include "model/SafeText.h"
#include "model/Tolvane.h"
#include "platform/wmi/Error.h"
#include "platform/wmi/Object.h"
#include "platform/wmi/Services.h"

#include <stdexcept>

namespace model {
namespace {

std::uint8_t ByteOf(const wmi::Variant& element) {
    const std::int64_t value = element.AsInt64();
    if (value < 0 || value > 255) {
        throw std::out_of_range("thumbnail element is no byte");
    }
    return static_cast<std::uint8_t>(value);
}

} // namespace

bool DecodeThumbnail(bitmap::Bitmap565& target, int width, int height, const wmi::Variant& data) {
    target.SetSize(width, height);
    if (data.IsNull() || data.IsEmpty()) {
        target.Fill({128, 128, 128});
        return true;
    }
    try {
        const auto& bytes = data.AsArray();
        std::size_t source = 0;
        for (int y = 0; y < height; ++y) {
            const auto row = target.Row(y);
            for (int x = 0; x < width; ++x) {
                row[2 * x] = ByteOf(bytes.at(source));
                row[2 * x + 1] = ByteOf(bytes.at(source + 1));
                source += 2;
            }
        }
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool TTolvane::GetVirtualSystemThumbnailImageInt(const wmi::ServicesPtr& services,
                                                 THyperVServerItem* server,
                                                 const std::string& machineName,
                                                 const std::shared_ptr<bitmap::Bitmap565>& bitmap,
                                                 int xRes, int yRes) {
    // An empty name would match every VM's setting data.
    const auto pattern = WqlLikeContains(machineName);
    if (!server || !bitmap || !pattern || server->Status() != ssConnected) {
        return false;
    }
    try {
        HostConnection own;
        if (!services) {
            own = GetWMIService(*server);
        }
        wmi::Services& connection = services ? *services : *own.Services;
        const wmi::ObjectPtr service =
            connection.ExecQuery("SELECT * FROM Msvm_VirtualSystemManagementService").Last();
        const wmi::ObjectPtr target =
            connection
                .ExecQuery("SELECT * FROM Msvm_VirtualSystemsettingData WHERE InstanceID LIKE " +
                           *pattern + " ")
                .Last();
        if (!service || !target) {
            return false;
        }
        const wmi::ObjectPtr in = service->InParameters("GetVirtualSystemThumbnailImage");
        in->Set("WidthPixels", wmi::Variant::SInt32(xRes));
        in->Set("HeightPixels", wmi::Variant::SInt32(yRes));
        in->Set("TargetSystem", wmi::Variant(target->Path_().Path));
        const wmi::ObjectPtr out = service->ExecMethod_("GetVirtualSystemThumbnailImage", in);
        DecodeThumbnail(*bitmap, xRes, yRes, out->Get("ImageData"));
    } catch (const std::exception&) {
        // Any failure ends the read; the bitmap keeps what was written to it.
    }
    return false;
}

bool TTolvane::GetVirtualSystemThumbnailImage(THyperVServerItem* server,
                                              const std::string& machineName,
                                              const std::shared_ptr<bitmap::Bitmap565>& bitmap,
                                              int xRes, int yRes, int waitime) {
    const auto worker = RunBlockingCall(
        server, "GetVirtualSystemThumbnailImage",
        [&](TExecThread& thread) {
            thread.MachineName = machineName;
            thread.XRes = xRes;
            thread.YRes = yRes;
            thread.ABitmap = bitmap;
        },
        waitime);
    return worker && worker->ResultAsBool();
}

} // namespace model
