/*
 * Checks the Windows calls behind held folders and temporary files, outside
 * the program: a chain of folder handles opened as HeldFolder opens them,
 * then attempts by "another program" to rename or remove each held folder;
 * the same with the attribute-only access the program used before; and a
 * temporary file made, swept and renamed as HeldFolder::TempFile does.
 * Not part of the product build. Build and run (see README.md here):
 *
 *   x86_64-w64-mingw32-gcc -municode -Wall -O2 -o holdfolder.exe holdfolder.c
 *   holdfolder.exe [folder]      (a scratch folder, made and removed)
 *
 * Prints one line per check, "ok" or "FAILED", and exits 1 if any failed.
 */
#define WIN32_LEAN_AND_MEAN
#define _WIN32_WINNT 0x0600
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

static int failures = 0;

static void report(const char *what, int ok, DWORD code)
{
    printf("%-64s %s (error %lu)\n", what, ok ? "ok" : "FAILED", (unsigned long)code);
    if (!ok)
        ++failures;
}

static HANDLE openFolder(const wchar_t *path, DWORD access)
{
    return CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, NULL);
}

/* Renames from to to and back; returns the error of the first rename, 0 when it went. */
static DWORD tryRename(const wchar_t *from, const wchar_t *to)
{
    if (!MoveFileExW(from, to, 0))
        return GetLastError();
    MoveFileExW(to, from, 0);
    return 0;
}

/* Holds root\order, root\order\sub and root\order\sub\held with access and
 * tries to rename each of them and to remove the held one. expectBlocked says
 * what the checks expect. */
static void checkHold(const wchar_t *root, DWORD access, int expectBlocked, const char *label)
{
    wchar_t order[MAX_PATH], sub[MAX_PATH], held[MAX_PATH], moved[MAX_PATH];
    swprintf(order, MAX_PATH, L"%ls\\order", root);
    swprintf(sub, MAX_PATH, L"%ls\\sub", order);
    swprintf(held, MAX_PATH, L"%ls\\held", sub);
    CreateDirectoryW(order, NULL);
    CreateDirectoryW(sub, NULL);
    CreateDirectoryW(held, NULL);

    HANDLE chain[3];
    chain[0] = openFolder(order, access);
    chain[1] = openFolder(sub, access);
    chain[2] = openFolder(held, access);
    char what[160];
    snprintf(what, sizeof what, "%s: the three folders open", label);
    report(what, chain[0] != INVALID_HANDLE_VALUE && chain[1] != INVALID_HANDLE_VALUE
                     && chain[2] != INVALID_HANDLE_VALUE,
           GetLastError());

    const wchar_t *paths[3] = {held, sub, order};
    const char *names[3] = {"the held folder", "its parent", "the order folder"};
    for (int i = 0; i < 3; ++i) {
        swprintf(moved, MAX_PATH, L"%ls-moved", paths[i]);
        const DWORD code = tryRename(paths[i], moved);
        snprintf(what, sizeof what, "%s: rename of %s %s", label, names[i],
                 expectBlocked ? "refused" : "allowed");
        report(what, expectBlocked ? code != 0 : code == 0, code);
    }
    const BOOL removed = RemoveDirectoryW(held);
    const DWORD code = removed ? 0 : GetLastError();
    snprintf(what, sizeof what, "%s: removal of the empty held folder %s", label,
             expectBlocked ? "refused" : "allowed");
    if (removed)
        CreateDirectoryW(held, NULL);
    report(what, expectBlocked ? !removed : removed, code);

    for (int i = 0; i < 3; ++i) {
        if (chain[i] != INVALID_HANDLE_VALUE)
            CloseHandle(chain[i]);
    }
    if (expectBlocked) {
        swprintf(moved, MAX_PATH, L"%ls-moved", order);
        const DWORD after = tryRename(order, moved);
        snprintf(what, sizeof what, "%s: rename allowed again once released", label);
        report(what, after == 0, after);
    }
    RemoveDirectoryW(held);
    RemoveDirectoryW(sub);
    RemoveDirectoryW(order);
}

static BOOL renameByHandle(HANDLE file, const wchar_t *path)
{
    const size_t length = wcslen(path);
    const size_t bytes = sizeof(FILE_RENAME_INFO) + length * sizeof(wchar_t);
    FILE_RENAME_INFO *info = (FILE_RENAME_INFO *)calloc(1, bytes);
    if (!info)
        return FALSE;
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = NULL;
    info->FileNameLength = (DWORD)(length * sizeof(wchar_t));
    memcpy(info->FileName, path, length * sizeof(wchar_t));
    const BOOL ok = SetFileInformationByHandle(file, FileRenameInfo, info, (DWORD)bytes);
    free(info);
    return ok;
}

/* A temporary file made as HeldFolder::createTemp() makes it: a sweep (a
 * plain delete) is refused while it is open; renamed through its handle it
 * takes the target's place, no longer hidden; closed without a rename it is
 * swept. */
static void checkTemp(const wchar_t *root)
{
    wchar_t temp[MAX_PATH], target[MAX_PATH], stale[MAX_PATH];
    swprintf(temp, MAX_PATH, L"%ls\\.vqtmp-abcdefgh-k.jpg", root);
    swprintf(target, MAX_PATH, L"%ls\\k.jpg", root);
    swprintf(stale, MAX_PATH, L"%ls\\.vqtmp-k1lled00-k.jpg", root);

    HANDLE old = CreateFileW(target, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    DWORD written = 0;
    WriteFile(old, "old", 3, &written, NULL);
    CloseHandle(old);

    HANDLE file = CreateFileW(temp, GENERIC_WRITE | DELETE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, NULL);
    report("temp: made hidden, sharing nothing", file != INVALID_HANDLE_VALUE
               && (GetFileAttributesW(temp) & FILE_ATTRIBUTE_HIDDEN), GetLastError());
    WriteFile(file, "new photo", 9, &written, NULL);
    const BOOL swept = DeleteFileW(temp);
    const DWORD sweepCode = swept ? 0 : GetLastError();
    report("temp: a sweep's delete refused while it is written", !swept && sweepCode == ERROR_SHARING_VIOLATION,
           sweepCode);

    FlushFileBuffers(file);
    FILE_BASIC_INFO basic;
    memset(&basic, 0, sizeof basic);
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    const BOOL plain = SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
    report("temp: hidden attribute dropped through the handle", plain, plain ? 0 : GetLastError());
    const BOOL renamed = renameByHandle(file, target);
    report("temp: renamed over the target through the handle", renamed, renamed ? 0 : GetLastError());
    CloseHandle(file);
    const DWORD attributes = GetFileAttributesW(target);
    report("temp: the target is the new file, not hidden",
           attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_HIDDEN)
               && GetFileAttributesW(temp) == INVALID_FILE_ATTRIBUTES,
           0);
    char bytes[16] = {0};
    HANDLE check = CreateFileW(target, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    DWORD got = 0;
    ReadFile(check, bytes, sizeof bytes - 1, &got, NULL);
    CloseHandle(check);
    report("temp: the target holds the new bytes", got == 9 && memcmp(bytes, "new photo", 9) == 0, 0);

    /* A killed writer's file: its handle is gone, so a sweep removes it. */
    HANDLE killed = CreateFileW(stale, GENERIC_WRITE | DELETE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, NULL);
    CloseHandle(killed);
    const BOOL cleared = DeleteFileW(stale);
    report("temp: a stale one (no handle open) is swept", cleared, cleared ? 0 : GetLastError());
    DeleteFileW(target);
}

int wmain(int argc, wchar_t **argv)
{
    wchar_t root[MAX_PATH];
    if (argc > 1) {
        wcsncpy(root, argv[1], MAX_PATH - 1);
        root[MAX_PATH - 1] = 0;
    } else {
        wchar_t base[MAX_PATH];
        GetTempPathW(MAX_PATH, base);
        swprintf(root, MAX_PATH, L"%lsholdfolder-%lu", base, (unsigned long)GetCurrentProcessId());
    }
    CreateDirectoryW(root, NULL);
    printf("scratch folder: %ls\n", root);

    checkHold(root, FILE_LIST_DIRECTORY | FILE_TRAVERSE | SYNCHRONIZE, 1, "list+traverse");
    checkHold(root, FILE_READ_ATTRIBUTES | SYNCHRONIZE, 0, "attributes only");
    checkTemp(root);

    RemoveDirectoryW(root);
    printf("%s\n", failures ? "SOME CHECKS FAILED" : "all checks passed");
    return failures ? 1 : 0;
}
