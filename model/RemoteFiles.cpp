// THyperVServerItem: files and folders on the host (CIM_DataFile, CIM_Directory), path helpers.
#include "model/HyperVServerItem.h"
#include "model/NoCase.h"
#include "model/Numbers.h"
#include "model/Tolvane.h"
#include "platform/wmi/Services.h"
#include "platform/wmi/ValueToText.h"

namespace model {
namespace {

std::string DataFilePath(const std::string& fileName) {
    return "CIM_DataFile.Name=\"" + TTolvane::StringAsWQLString(fileName) + "\"";
}

std::string DirectoryPath(const std::string& folderName) {
    return "CIM_Directory.Name=\"" + TTolvane::StringAsWQLString(folderName) + "\"";
}

} // namespace

int THyperVServerItem::ExecFileMethod(
    const std::string& objectPath, const std::string& method,
    const std::vector<std::pair<std::string, wmi::Variant>>& arguments) {
    const HostConnection connection = OpenPlain(Address(), kCimV2Namespace);
    const wmi::ObjectPtr object = connection.Services->Get(objectPath);
    wmi::ObjectPtr in = object->InParameters(method);
    for (const auto& [name, value] : arguments) {
        in->Set(name, value);
    }
    const wmi::ObjectPtr out = object->ExecMethod_(method, in);
    return out ? StrToIntDef(wmi::ValueToText(out->Get("ReturnValue")), -1) : -1;
}

int THyperVServerItem::CopyFile(const std::string& sourceFileName,
                                const std::string& destFileName) {
    return ExecFileMethod(DataFilePath(sourceFileName), "Copy", {{"FileName", destFileName}});
}

int THyperVServerItem::CopyFolder(const std::string& sourceFolder, const std::string& destFolder,
                                  bool recursive) {
    if (!recursive) {
        return ExecFileMethod(DirectoryPath(sourceFolder), "Copy", {{"FileName", destFolder}});
    }
    return ExecFileMethod(
        DirectoryPath(sourceFolder), "CopyEx",
        {{"FileName", destFolder}, {"StartFileName", wmi::Variant::Null()}, {"Recursive", true}});
}

int THyperVServerItem::DeleteFile(const std::string& fileName) {
    return ExecFileMethod(DataFilePath(fileName), "Delete", {});
}

int THyperVServerItem::DeleteFolder(const std::string& folderName) {
    return ExecFileMethod(DirectoryPath(folderName), "Delete", {});
}

int THyperVServerItem::RenameFolder(const std::string& oldName, const std::string& newName) {
    return ExecFileMethod(DirectoryPath(oldName), "Rename", {{"FileName", newName}});
}

int THyperVServerItem::RenameFile(const std::string& oldName, const std::string& newName) {
    return ExecFileMethod(DataFilePath(oldName), "Rename", {{"FileName", newName}});
}

std::vector<std::string> THyperVServerItem::SplitPath(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find('\\', start);
        parts.push_back(path.substr(start, slash - start));
        if (slash == std::string::npos) {
            return parts;
        }
        start = slash + 1;
    }
}

std::string THyperVServerItem::ExtractBasePath(const std::string& path1, const std::string& path2) {
    const std::vector<std::string> parts1 = SplitPath(path1);
    const std::vector<std::string> parts2 = SplitPath(path2);
    std::string base;
    for (std::size_t i = 0; i < parts1.size() && i < parts2.size(); ++i) {
        if (!EqualsNoCase(parts1[i], parts2[i])) {
            break;
        }
        base += parts1[i] + "\\";
    }
    return base;
}

} // namespace model
