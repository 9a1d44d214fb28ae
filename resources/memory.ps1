# Working set of the launcher process (QM_PID) and of the WebView2 processes among its descendants.
# Prints one line of compact JSON: {"app":..,"web":..,"procs":..}.
[Console]::OutputEncoding = [System.Text.Encoding]::UTF8
$ErrorActionPreference = 'Stop'

$launcher = [int64]$env:QM_PID
$all = @(Get-CimInstance -ClassName Win32_Process |
    Select-Object ProcessId, ParentProcessId, Name, WorkingSetSize)

$byParent = @{}
foreach ($p in $all) {
    $parent = [int64]$p.ParentProcessId
    if (-not $byParent.ContainsKey($parent)) { $byParent[$parent] = New-Object System.Collections.ArrayList }
    [void]$byParent[$parent].Add($p)
}

# Breadth-first walk from the launcher; each process is taken once, the launcher never.
$seen = @{ $launcher = $true }
$descendants = New-Object System.Collections.ArrayList
$queue = New-Object System.Collections.Queue
$queue.Enqueue($launcher)
while ($queue.Count -gt 0) {
    $id = $queue.Dequeue()
    if (-not $byParent.ContainsKey($id)) { continue }
    foreach ($child in $byParent[$id]) {
        $childId = [int64]$child.ProcessId
        if ($seen.ContainsKey($childId)) { continue }
        $seen[$childId] = $true
        [void]$descendants.Add($child)
        $queue.Enqueue($childId)
    }
}

$app = [int64]0
foreach ($p in $all) {
    if ([int64]$p.ProcessId -eq $launcher) { $app = [int64]$p.WorkingSetSize; break }
}

$web = [int64]0
$procs = 0
foreach ($d in $descendants) {
    if ([string]::Equals([string]$d.Name, 'msedgewebview2.exe', [System.StringComparison]::OrdinalIgnoreCase)) {
        $web += [int64]$d.WorkingSetSize
        $procs += 1
    }
}

[pscustomobject]@{ app = $app; web = $web; procs = $procs } | ConvertTo-Json -Compress
