#include "xls/CFile.h"

#include <algorithm>
#include <iterator>

namespace xls {

namespace {

const char* const kMessages[] = {
    "Can not create a docfile", "Can not create a stream", "Can not create a storage",
    "Can not open a docfile",   "Can not open a stream",   "Can not open a storage",
    "Can not set stream position", "Can not commit a storage",
};

constexpr size_t kCopyChunk = 100000;

}  // namespace

ECFileError::ECFileError(uint8_t code, std::string detail)
    : Exception(code < std::size(kMessages) ? kMessages[code] : ""), code_(code), detail_(std::move(detail)) {}

// ---------------------------------------------------------------- TCFileStream

TCFileStream::TCFileStream(cfb::Stream& stream) : TCFileItem(stream.Name()), stream_(stream) {}

size_t TCFileStream::Read(void* buffer, size_t count) { return stream_.Read(buffer, count); }

size_t TCFileStream::Write(const void* buffer, size_t count) {
    try {
        return stream_.Write(buffer, count);
    } catch (const cfb::Error&) {
        return 0;
    }
}

int64_t TCFileStream::Seek(int64_t offset, int origin) {
    try {
        return int64_t(stream_.Seek(offset, origin));
    } catch (const cfb::Error&) {
        return int64_t(stream_.Position());
    }
}

int64_t TCFileStream::GetSize() { return int64_t(stream_.Size()); }

void TCFileStream::SetPosition(int64_t position) {
    if (Seek(position, 0) != position) throw ECFileError(cfErrSetPosition, Name());
}

bool TCFileStream::WriteWord(uint16_t value) {
    uint8_t b[2] = {uint8_t(value), uint8_t(value >> 8)};
    return Write(b, 2) == 2;
}

bool TCFileStream::WriteDWord(uint32_t value) {
    uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    return Write(b, 4) == 4;
}

bool TCFileStream::WriteBuffer(const void* buffer, size_t count) {
    return buffer && Write(buffer, count) == count;
}

bool TCFileStream::ReadWord(uint16_t& value) { return StreamReadWord(*this, value); }

bool TCFileStream::ReadBuffer(void* buffer, size_t count) {
    return buffer && Read(buffer, count) == count;
}

// ---------------------------------------------------------------- TCFileStorage

void TCFileStorage::Open(cfb::Storage& storage) {
    items_.clear();
    storage_ = &storage;
    for (size_t i = 0; i < storage.Count(); ++i) {
        if (storage.TypeAt(i) == cfb::ElementType::Storage) {
            auto child = std::make_unique<TCFileStorage>(storage.NameAt(i));
            child->file_ = file_;
            child->Open(storage.StorageAt(i));
            items_.push_back(std::move(child));
        } else {
            items_.push_back(std::make_unique<TCFileStream>(storage.StreamAt(i)));
        }
    }
}

TCFileStream& TCFileStorage::CreateStream(const std::string& name) {
    if (!storage_) throw ECFileError(cfErrCreateStream, name);
    try {
        items_.push_back(std::make_unique<TCFileStream>(storage_->CreateStream(name)));
    } catch (const cfb::Error& e) {
        throw ECFileError(cfErrCreateStream, e.Message());
    }
    return static_cast<TCFileStream&>(*items_.back());
}

TCFileItem* TCFileStorage::FindItem(const std::string& name) const {
    auto it = std::find_if(items_.begin(), items_.end(), [&](const auto& item) { return item->Name() == name; });
    return it == items_.end() ? nullptr : it->get();
}

void TCFileStorage::Commit() {
    if (!file_) return;
    try {
        file_->Commit();
    } catch (const cfb::Error& e) {
        throw ECFileError(cfErrCommit, e.Message());
    }
}

// ---------------------------------------------------------------- TCFile

TCFile::TCFile(int mode, const std::string& fileName) : fileName_(fileName), mode_(mode) {
    try {
        if (mode == cfOpen) {
            file_ = cfb::CompoundFile::OpenOnDisk(fileName);
        } else if (mode == cfCreate) {
            file_ = cfb::CompoundFile::CreateOnDisk(fileName);
        } else if (mode == cfMemory) {
            file_ = cfb::CompoundFile::CreateInMemory();
        } else {
            throw ECFileError(cfErrCreateDocfile, "unknown mode");
        }
    } catch (const cfb::Error& e) {
        throw ECFileError(mode == cfOpen ? cfErrOpenDocfile : cfErrCreateDocfile, e.Message());
    }
    LoadTree();
}

std::unique_ptr<TCFile> TCFile::CreateFromStream(TStream& stream) {
    std::string block;
    std::string chunk(kCopyChunk, '\0');
    stream.Seek(0, 0);
    for (size_t n; (n = stream.Read(chunk.data(), chunk.size())) > 0;) block.append(chunk.data(), n);
    std::unique_ptr<TCFile> file(new TCFile);
    try {
        file->file_ = cfb::CompoundFile::OpenInMemory(std::move(block));
    } catch (const cfb::Error& e) {
        throw ECFileError(cfErrCreateDocfile, e.Message());
    }
    file->LoadTree();
    return file;
}

void TCFile::LoadTree() {
    root_.file_ = file_.get();
    root_.Open(file_->Root());
}

TCFile::~TCFile() {
    // Items refer to the container's streams: drop them before it goes.
    root_.items_.clear();
}

void TCFile::SaveToStream(TStream& stream) {
    if (mode_ != cfMemory) return;
    root_.Commit();
    const std::string* image = &file_->Image();
    for (size_t done = 0; done < image->size(); done += kCopyChunk)
        stream.Write(image->data() + done, std::min(kCopyChunk, image->size() - done));
}

}  // namespace xls
