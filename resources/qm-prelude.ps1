# Put before every shell script of the launcher when it is written: stamping a link's taskbar
# identity, the identity rule of a link's start, and the links in the shortcut roots.

# LnkAumid.Set(link, id) writes a link's taskbar identity (System.AppUserModel.ID). The class is
# built on first use; when it cannot be built the script still does its other work, without
# stamping.
$QmStamp = $null
function Initialize-QmStamp {
    if ($null -ne $script:QmStamp) { return $script:QmStamp }
    $script:QmStamp = $true
    try {
        Add-Type -ErrorAction Stop -TypeDefinition @'
using System;
using System.Runtime.InteropServices;
public static class LnkAumid {
    [ComImport, Guid("00021401-0000-0000-C000-000000000046")]
    class CShellLink {}
    [ComImport, InterfaceType(ComInterfaceType.InterfaceIsIUnknown), Guid("0000010b-0000-0000-C000-000000000046")]
    interface IPersistFile {
        void GetClassID(out Guid id);
        [PreserveSig] int IsDirty();
        void Load([MarshalAs(UnmanagedType.LPWStr)] string file, uint mode);
        void Save([MarshalAs(UnmanagedType.LPWStr)] string file, [MarshalAs(UnmanagedType.Bool)] bool remember);
        void SaveCompleted([MarshalAs(UnmanagedType.LPWStr)] string file);
        void GetCurFile([MarshalAs(UnmanagedType.LPWStr)] out string file);
    }
    [StructLayout(LayoutKind.Sequential, Pack = 4)]
    struct PropertyKey { public Guid fmtid; public uint pid; }
    [StructLayout(LayoutKind.Explicit)]
    struct PropVariant {
        [FieldOffset(0)] public ushort vt;
        [FieldOffset(8)] public IntPtr p;
        [FieldOffset(16)] public IntPtr p2;
    }
    [ComImport, InterfaceType(ComInterfaceType.InterfaceIsIUnknown), Guid("886D8EEB-8CF2-4446-8D02-CDBA1DBDCF99")]
    interface IPropertyStore {
        void GetCount(out uint count);
        void GetAt(uint index, out PropertyKey key);
        void GetValue(ref PropertyKey key, out PropVariant value);
        void SetValue(ref PropertyKey key, ref PropVariant value);
        void Commit();
    }
    public static void Set(string link, string id) {
        object sl = new CShellLink();
        IPersistFile pf = (IPersistFile)sl;
        pf.Load(link, 2);
        IPropertyStore ps = (IPropertyStore)sl;
        PropertyKey key = new PropertyKey();
        key.fmtid = new Guid("9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3");
        key.pid = 5;
        PropVariant v = new PropVariant();
        v.vt = 31;
        v.p = Marshal.StringToCoTaskMemUni(id);
        try {
            ps.SetValue(ref key, ref v);
            ps.Commit();
            pf.Save(link, true);
        } finally {
            Marshal.FreeCoTaskMem(v.p);
        }
    }
}
'@
    } catch {
        $script:QmStamp = $false
    }
    return $script:QmStamp
}

function Set-QmAumid([string]$Link, [string]$Id) {
    if (-not (Initialize-QmStamp)) { return }
    try { [LnkAumid]::Set($Link, $Id) } catch {}
}

# The taskbar identity of the start a link makes, from its argument line.
function Get-QmAumid([string]$Arguments) {
    $id = 'Quillmora.Launcher'
    if ($Arguments -match '^--launch (\w+)') {
        $id = 'Quillmora.' + $Matches[1]
        $mode = Join-Path $env:APPDATA 'com.ostrevik.quillmora\taskbar-mode.txt'
        $separate = $false
        if (Test-Path -LiteralPath $mode) {
            $text = Get-Content -LiteralPath $mode -Raw
            if ($null -ne $text -and $text.Trim() -eq 'separate') { $separate = $true }
        }
        if ($separate -and $Arguments -match '--account (\w+)') { $id = $id + '.' + $Matches[1] }
    }
    return $id
}

# Every .lnk file on the desktop, in the Start menu (two levels of sub-folders) and among the
# pinned taskbar links, in that order, with the label of its root.
function Get-QmLinks {
    $roots = @(
        @{ Label = 'Desktop'; Path = [Environment]::GetFolderPath('Desktop'); Depth = 0 },
        @{ Label = 'Start menu'; Path = [Environment]::GetFolderPath('Programs'); Depth = 2 },
        @{ Label = 'Taskbar'; Path = (Join-Path $env:APPDATA 'Microsoft\Internet Explorer\Quick Launch\User Pinned\TaskBar'); Depth = 0 }
    )
    foreach ($r in $roots) {
        if (-not $r.Path -or -not (Test-Path -LiteralPath $r.Path)) { continue }
        if ($r.Depth -gt 0) {
            $files = Get-ChildItem -LiteralPath $r.Path -Filter '*.lnk' -File -Recurse -Depth $r.Depth -ErrorAction SilentlyContinue
        } else {
            $files = Get-ChildItem -LiteralPath $r.Path -Filter '*.lnk' -File -ErrorAction SilentlyContinue
        }
        foreach ($f in $files) { [pscustomobject]@{ Label = $r.Label; File = $f } }
    }
}
